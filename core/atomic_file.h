// core/atomic_file.h
//
// Every file the program writes goes through here: the bytes go to a temporary file
// beside the target, which is renamed over the target only once it is whole. A failed
// write leaves neither a partial target nor the temporary file, and an existing target
// is replaced only by a complete new one.
//
// No Qt. Safe to call from any thread (each call has its own temporary file).
#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>

namespace qevra::core {

enum class Durability {
  kClose,  // written whole and closed before the rename
  kSync,   // also flushed to the disk: for the files under conf/, which cannot be remade
};

// Writes `bytes` to `target`, replacing any file of that name. Returns false on any
// failure, after removing what it had written.
[[nodiscard]] bool WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes,
                                       Durability durability);

// Copies `source` byte for byte to `target`, in the same way.
[[nodiscard]] bool CopyFileAtomically(const std::filesystem::path& source,
                                      const std::filesystem::path& target);

// Test seam for a disk that fills up: every block of bytes the two functions above
// write goes through `write_block`, which returns false to fail that write. Passing
// nullptr restores the real writes. Not for use outside tests.
using WriteBlockForTesting = bool (*)(std::size_t bytes);
void SetWriteBlockForTesting(WriteBlockForTesting write_block);

}  // namespace qevra::core
