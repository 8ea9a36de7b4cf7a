// core/atomic_file.h
//
// Every file the program writes goes through here: the bytes go to a temporary file
// beside the target, which takes the target's name only once it is whole. A failed
// write leaves neither a partial target nor the temporary file, and an existing target
// is replaced only by a complete new one.
//
// Permissions: a file made from another file (an output from its input, a byte copy from
// its original) gets that file's read, write and execute bits, never more than the umask
// allows, and never the set-user-ID, set-group-ID or sticky bits. Any other file gets 0666
// less the umask, as a plain create would.
//
// Temporary files are named ".qevra-<digits>-<digits>.tmp" (1 to 10 digits each). A run
// that was killed mid-write leaves one behind; the next write into that folder removes it
// once it is older than kStaleTemporaryAge. Only names of exactly that pattern are
// touched, and of those only regular files (never a symbolic link, never what one points
// to, never a folder) owned by the user the program runs as. A folder is looked through
// at most once per kStaleTemporaryAge by each running program.
//
// No Qt. Safe to call from any thread (each call has its own temporary file).
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string_view>

namespace qevra::core {

enum class Durability {
  kClose,  // written whole and closed before the rename
  kSync,   // also flushed to the disk: for the files under conf/, which cannot be remade
};

// A temporary file unchanged for this long belongs to no running write.
inline constexpr std::chrono::minutes kStaleTemporaryAge{10};

// Writes `bytes` to `target`, replacing any file of that name. The new file takes the
// permission bits of the file `permissions_from` when one is given (only the owner's read
// and write bits when that file has gone), else 0666. Returns false on any failure, after
// removing what it had written.
[[nodiscard]] bool WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes,
                                       Durability durability,
                                       const std::filesystem::path& permissions_from = {});

// Copies the regular file `source` byte for byte to `target`, in the same way, with the
// permission bits of `source`. A source that is not a regular file is refused.
[[nodiscard]] bool CopyFileAtomically(const std::filesystem::path& source,
                                      const std::filesystem::path& target);

namespace atomic_file_internal {
class PendingFile;
}

// A file written in pieces, as WriteFileAtomically writes it whole: under a temporary name
// beside `target` (with the permission bits of `permissions_from` when one is given), and
// given the target's name only by Commit. What was written can be read back from
// temporary_path() before then; a writer that goes without Commit removes it. Move-only.
class AtomicFileWriter {
 public:
  AtomicFileWriter();
  AtomicFileWriter(AtomicFileWriter&&) noexcept;
  AtomicFileWriter& operator=(AtomicFileWriter&&) noexcept;
  ~AtomicFileWriter();

  [[nodiscard]] bool Open(const std::filesystem::path& target,
                          const std::filesystem::path& permissions_from = {});
  // Appends `bytes`; false on any failure (the file is then of no use).
  [[nodiscard]] bool Write(std::string_view bytes);
  // The temporary file while it is open; empty otherwise.
  const std::filesystem::path& temporary_path() const;
  // Renames the file over the target, replacing any file of that name.
  [[nodiscard]] bool Commit(Durability durability);

 private:
  std::unique_ptr<atomic_file_internal::PendingFile> file_;
  std::filesystem::path target_;
};

enum class CreateResult {
  kCreated,  // `target` did not exist and now holds the bytes
  kExists,   // something already has that name (even a dangling symbolic link): left alone
  kFailed,   // nothing was written
};

// Writes `bytes` to a new file `target` (0666 less the umask) and never replaces anything
// that has that name, even when another process makes it while the bytes are written.
[[nodiscard]] CreateResult CreateFileAtomically(const std::filesystem::path& target,
                                                std::string_view bytes, Durability durability);

// Test seam for a disk that fills up: every block of bytes the functions above write goes
// through `write_block`, which returns false to fail that write. Passing nullptr restores
// the real writes. Not for use outside tests.
using WriteBlockForTesting = bool (*)(std::size_t bytes);
void SetWriteBlockForTesting(WriteBlockForTesting write_block);

// Test seam for a file system without the no-replace rename: with `available` false, new
// files are published the way such a system allows (on POSIX a second hard link, then the
// temporary name removed), as they are when the rename is refused. Windows has one way
// only, and ignores it. Not for use while files are written.
void SetNoReplaceRenameForTesting(bool available);

}  // namespace qevra::core
