// jobs/file_bytes.h
//
// The jobs read files through core's regular-files-only reader: whole, or in pieces for
// inputs that may be far larger than what the job keeps of them.
//
// No Qt. Safe to call from any thread.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string_view>

#include "core/file_bytes.h"

namespace qevra::jobs {

using core::ReadFileBytes;

// The size of the pieces ReadFileInPieces hands on: every piece but the last is this long.
inline constexpr std::size_t kFilePieceSize = 64 * 1024;

// Reads the regular file at `path` from its start in pieces of kFilePieceSize bytes and
// hands each to `take`, with `last` true on the final one (which may be empty). Stops early,
// and still returns true, when `take` returns false. False when the file cannot be opened
// or read (a folder, a FIFO or a device is never opened for reading); the pieces handed on
// so far were then not the whole file.
bool ReadFileInPieces(const std::filesystem::path& path,
                      const std::function<bool(std::string_view piece, bool last)>& take);

}  // namespace qevra::jobs
