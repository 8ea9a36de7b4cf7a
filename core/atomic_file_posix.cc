// core/atomic_file_posix.cc
//
// Atomic writes on POSIX systems: the temporary file opened exclusively, written and
// synced, then renamed over the target (or, for a new file, published without ever
// replacing one), and the folder synced after.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>  // renameat2

#include <sys/stat.h>

#include "core/atomic_file.h"
#include "core/atomic_file_platform.h"

namespace qevra::core {
namespace {

// In tests that take the path of a system without the no-replace rename, the error number
// such a system answers; 0 otherwise.
std::atomic<int> no_replace_rename_error{0};

}  // namespace

void SetNoReplaceRenameErrorForTesting(int error) {
  no_replace_rename_error.store(error);
}

}  // namespace qevra::core

namespace qevra::core::atomic_file_internal {
namespace {

namespace fs = std::filesystem;

constexpr mode_t kOwnerOnlyMode = 0600;
constexpr mode_t kPermissionBits = 0777;  // leaves out set-user-ID, set-group-ID, sticky

void SyncFolder(const fs::path& target) {
  const int dir = ::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

}  // namespace

unsigned ModeFrom(const fs::path& permissions_from) {
  if (permissions_from.empty()) {
    return kPlainMode;
  }
  struct stat st {};
  if (::stat(permissions_from.c_str(), &st) != 0) {
    return kOwnerOnlyMode;  // its bits are unknown: give no one else anything
  }
  return st.st_mode & kPermissionBits;
}

// Only regular files owned by this user, never what a symbolic link points to.
void RemoveStaleTemporaries(const fs::path& folder) {
  if (!SweepIsDue(folder)) {
    return;
  }
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) {
    return;
  }
  DIR* const entries = ::fdopendir(dir);
  if (entries == nullptr) {
    ::close(dir);
    return;
  }
  const auto age = std::chrono::duration_cast<std::chrono::seconds>(kStaleTemporaryAge).count();
  const time_t cutoff = ::time(nullptr) - static_cast<time_t>(age);
  const uid_t user = ::geteuid();
  while (const dirent* entry = ::readdir(entries)) {
    if (!IsTemporaryName(entry->d_name)) {
      continue;
    }
    struct stat st {};
    if (::fstatat(dir, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
        st.st_uid == user && st.st_mtime < cutoff) {
      ::unlinkat(dir, entry->d_name, 0);  // a name only: never a folder, never a link's target
    }
  }
  ::closedir(entries);
}

PendingFile::~PendingFile() {
  if (handle_ >= 0) {
    ::close(static_cast<int>(handle_));
  }
  if (!committed_ && !path_.empty()) {
    ::unlink(path_.c_str());
  }
}

bool PendingFile::Open(const fs::path& target, unsigned mode, Access access) {
  RemoveStaleTemporaries(FolderOf(target));
  const bool owner_only = access == Access::kOwnerOnly;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path candidate = TemporaryName(target);
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                          owner_only ? kOwnerOnlyMode : static_cast<mode_t>(mode));
    if (fd >= 0) {
      handle_ = fd;
      path_ = candidate;
      // The umask may have taken the owner's own bits: set them exactly. The file was
      // never more open than 0600 meanwhile.
      return !owner_only || ::fchmod(fd, kOwnerOnlyMode) == 0;
    }
    if (errno != EEXIST) {
      return false;
    }
  }
  return false;
}

bool PendingFile::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    if (!SeamAllows(bytes.size())) {
      return false;
    }
    const ssize_t n = ::write(static_cast<int>(handle_), bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool PendingFile::Replace(const fs::path& target, Durability durability) {
  if (!Close(durability) || ::rename(path_.c_str(), target.c_str()) != 0) {
    return false;
  }
  committed_ = true;
  if (durability == Durability::kSync) {
    SyncFolder(target);  // the rename itself lives in the folder's entry list
  }
  return true;
}

CreateResult PendingFile::Publish(const fs::path& target, Durability durability) {
  if (!Close(durability)) {
    return CreateResult::kFailed;
  }
  const int refused_with = no_replace_rename_error.load();
  const bool renamed = refused_with == 0 && ::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD,
                                                        target.c_str(), RENAME_NOREPLACE) == 0;
  if (refused_with != 0) {
    errno = refused_with;
  }
  if (renamed) {
    committed_ = true;
  } else if (errno == EEXIST) {
    return CreateResult::kExists;
  } else if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP) {
    // A kernel or file system without the no-replace rename: a second hard link never
    // replaces anything either, and the temporary name goes when this object does.
    if (::link(path_.c_str(), target.c_str()) != 0) {
      return errno == EEXIST ? CreateResult::kExists : CreateResult::kFailed;
    }
  } else {
    return CreateResult::kFailed;
  }
  if (durability == Durability::kSync) {
    SyncFolder(target);
  }
  return CreateResult::kCreated;
}

bool PendingFile::Close(Durability durability) {
  const int fd = static_cast<int>(handle_);
  handle_ = -1;
  const bool synced = durability != Durability::kSync || ::fsync(fd) == 0;
  return ::close(fd) == 0 && synced;
}

}  // namespace qevra::core::atomic_file_internal
