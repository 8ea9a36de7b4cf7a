// jobs/file_bytes.h
//
// Whole-file reads for the jobs. No Qt. Safe to call from any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace qevra::jobs {

// All bytes of the regular file at `path`, or nullopt when it cannot be opened or read
// (a folder, a missing file, a read error).
std::optional<std::string> ReadFileBytes(const std::filesystem::path& path);

}  // namespace qevra::jobs
