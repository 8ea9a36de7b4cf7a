// jobs/file_bytes.h
//
// Whole-file reads for the jobs. No Qt. Safe to call from any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace qevra::jobs {

// All bytes of the file at `path`, or nullopt when it cannot be opened or read.
std::optional<std::string> ReadFileBytes(const std::filesystem::path& path);

}  // namespace qevra::jobs
