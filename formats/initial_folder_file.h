// formats/initial_folder_file.h
//
// conf/dpath.hed, the folder the file dialogs open in: one line without a line end, in the
// system's default text encoding. The menu writes it, the file tools read it; this is the
// one place that knows its name and its encoding.
//
// No Qt. UI thread in the program; any thread is safe.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qevra::formats {

// `conf_dir`/dpath.hed.
std::filesystem::path InitialFolderPath(const std::filesystem::path& conf_dir);

// The first line of `conf_dir`/dpath.hed, decoded in the system's default encoding: an
// empty text when that line is empty; nullopt when there is no such regular file or it
// cannot be read or decoded.
std::optional<std::u16string> ReadInitialFolder(const std::filesystem::path& conf_dir);

// Stores `folder` (empty for none) as the whole of `conf_dir`/dpath.hed, written whole or
// not at all and synced to the disk. False when the system's encoding cannot hold it or it
// cannot be written.
bool WriteInitialFolder(const std::filesystem::path& conf_dir, std::u16string_view folder);

}  // namespace qevra::formats
