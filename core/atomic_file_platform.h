// core/atomic_file_platform.h
//
// What the atomic writer (atomic_file.cc) needs from the system, in atomic_file_posix.cc
// and atomic_file_windows.cc, and the helpers of atomic_file.cc that those files use.
// Inside core only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "core/atomic_file.h"

namespace qevra::core::atomic_file_internal {

// The folder a target goes into: "." for a bare name.
std::filesystem::path FolderOf(const std::filesystem::path& target);

// A new temporary name beside `target`, one IsTemporaryName accepts.
std::filesystem::path TemporaryName(const std::filesystem::path& target);

// Whether `name` is of the temporary files' pattern (see atomic_file.h).
bool IsTemporaryName(std::string_view name);

// True at most once per kStaleTemporaryAge for each folder.
bool SweepIsDue(const std::filesystem::path& folder);

// Whether the write test seam lets a block of `bytes` be written.
bool SeamAllows(std::size_t bytes);

// The permission bits a new file gets: 0666 less the umask (kPlainMode), those of
// `permissions_from`, or the owner's read and write bits when that has gone. Windows has
// none to give.
inline constexpr unsigned kPlainMode = 0666;
unsigned ModeFrom(const std::filesystem::path& permissions_from);

// Removes the stale temporary files in `folder`, when SweepIsDue says so.
void RemoveStaleTemporaries(const std::filesystem::path& folder);

// A file being written under a temporary name: closed and, unless it was committed,
// removed when it goes.
class PendingFile {
 public:
  PendingFile() = default;
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  ~PendingFile();

  // Makes a new temporary file beside `target` with permission bits `mode` (through the
  // umask, as every create), after sweeping the folder's stale ones.
  bool Open(const std::filesystem::path& target, unsigned mode);

  // Writes all of `bytes`, each block through the test seam.
  bool Write(std::string_view bytes);

  // Renames the file over `target`, replacing whatever has that name.
  bool Replace(const std::filesystem::path& target, Durability durability);

  // Gives the file the name `target` only if nothing has that name.
  CreateResult Publish(const std::filesystem::path& target, Durability durability);

  // The temporary name, once open.
  const std::filesystem::path& path() const { return path_; }

 private:
  bool Close(Durability durability);

  std::intptr_t handle_ = -1;  // a descriptor, or a Windows handle
  std::filesystem::path path_;
  bool committed_ = false;
};

}  // namespace qevra::core::atomic_file_internal
