// jobs/file_bytes.h
//
// Whole-file reads for the jobs. No Qt. Safe to call from any thread.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qevra::jobs {

// All bytes of the regular file at `path`, or nullopt when it cannot be opened or read
// (a folder, a missing file, a read error).
std::optional<std::string> ReadFileBytes(const std::filesystem::path& path);

// The size of the pieces ReadFileInPieces hands on: every piece but the last is this long.
inline constexpr std::size_t kFilePieceSize = 64 * 1024;

// Reads the regular file at `path` from its start in pieces of kFilePieceSize bytes and
// hands each to `take`, with `last` true on the final one (which may be empty). Stops early,
// and still returns true, when `take` returns false. False when the file cannot be opened
// or read; the pieces handed on so far were then not the whole file.
bool ReadFileInPieces(const std::filesystem::path& path,
                      const std::function<bool(std::string_view piece, bool last)>& take);

}  // namespace qevra::jobs
