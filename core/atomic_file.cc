// core/atomic_file.cc
#include "core/atomic_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#ifndef _WIN32
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>  // renameat2

#include <sys/stat.h>

#include "core/file_bytes.h"
#endif

namespace qevra::core {
namespace {

namespace fs = std::filesystem;

std::atomic<WriteBlockForTesting> write_block_for_testing{nullptr};

bool SeamAllows(std::size_t bytes) {
  const WriteBlockForTesting seam = write_block_for_testing.load();
  return seam == nullptr || seam(bytes);
}

fs::path FolderOf(const fs::path& target) {
  return target.has_parent_path() ? target.parent_path() : fs::path(".");
}

// A short name of our own beside the target: the target's own name may already be near
// the file system's length limit. IsTemporaryName below must accept every name made here.
constexpr std::string_view kTemporaryPrefix = ".qevra-";
constexpr std::string_view kTemporarySuffix = ".tmp";

fs::path TemporaryName(const fs::path& target) {
  static std::atomic<std::uint32_t> counter{0};
  thread_local std::mt19937 random{std::random_device{}()};
  const std::uint32_t number = static_cast<std::uint32_t>(random());
  const std::string name = std::string(kTemporaryPrefix) + std::to_string(number) + "-" +
                           std::to_string(counter.fetch_add(1)) + std::string(kTemporarySuffix);
  return FolderOf(target) / name;
}

[[maybe_unused]] bool IsTemporaryName(std::string_view name) {
  if (name.size() < kTemporaryPrefix.size() + kTemporarySuffix.size() ||
      !name.starts_with(kTemporaryPrefix) || !name.ends_with(kTemporarySuffix)) {
    return false;
  }
  name.remove_prefix(kTemporaryPrefix.size());
  name.remove_suffix(kTemporarySuffix.size());
  const auto number = [](std::string_view digits) {  // a 32-bit number: 1 to 10 digits
    return !digits.empty() && digits.size() <= 10 &&
           std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  const std::size_t dash = name.find('-');
  return dash != std::string_view::npos && number(name.substr(0, dash)) &&
         number(name.substr(dash + 1));
}

// True at most once per kStaleTemporaryAge for each folder: a batch writes many files
// into one folder, and one look at its entries is enough.
[[maybe_unused]] bool SweepIsDue(const fs::path& folder) {
  using Clock = std::chrono::steady_clock;
  static std::mutex mutex;
  // Never destroyed: a worker may still write while the program ends.
  static auto* const last_sweep = new std::map<fs::path, Clock::time_point>;
  const std::lock_guard lock(mutex);
  const Clock::time_point now = Clock::now();
  const auto [it, first] = last_sweep->try_emplace(folder.lexically_normal(), now);
  if (first) {
    return true;
  }
  if (now - it->second < kStaleTemporaryAge) {
    return false;
  }
  it->second = now;
  return true;
}

#ifndef _WIN32

constexpr mode_t kPlainMode = 0666;
constexpr mode_t kOwnerOnlyMode = 0600;
constexpr mode_t kPermissionBits = 0777;  // leaves out set-user-ID, set-group-ID, sticky

mode_t ModeFrom(const fs::path& permissions_from) {
  if (permissions_from.empty()) {
    return kPlainMode;
  }
  struct stat st {};
  if (::stat(permissions_from.c_str(), &st) != 0) {
    return kOwnerOnlyMode;  // its bits are unknown: give no one else anything
  }
  return st.st_mode & kPermissionBits;
}

// Removes the temporary files in `folder` that a killed run left: see the header.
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

void SyncFolder(const fs::path& target) {
  const int dir = ::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

// A file being written: closed and, unless it was committed, removed when it goes.
class PendingFile {
 public:
  PendingFile() = default;
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  ~PendingFile() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
    if (!committed_ && !path_.empty()) {
      ::unlink(path_.c_str());
    }
  }

  // `mode` goes through the umask, as every create does.
  bool Open(const fs::path& target, mode_t mode) {
    RemoveStaleTemporaries(FolderOf(target));
    for (int attempt = 0; attempt < 100; ++attempt) {
      const fs::path candidate = TemporaryName(target);
      fd_ = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
      if (fd_ >= 0) {
        path_ = candidate;
        return true;
      }
      if (errno != EEXIST) {
        return false;
      }
    }
    return false;
  }

  bool Write(std::string_view bytes) {
    while (!bytes.empty()) {
      if (!SeamAllows(bytes.size())) {
        return false;
      }
      const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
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

  // Renames the file over `target`, replacing whatever has that name.
  bool Replace(const fs::path& target, Durability durability) {
    if (!Close(durability) || ::rename(path_.c_str(), target.c_str()) != 0) {
      return false;
    }
    committed_ = true;
    if (durability == Durability::kSync) {
      SyncFolder(target);  // the rename itself lives in the folder's entry list
    }
    return true;
  }

  // Gives the file the name `target` only if nothing has that name.
  CreateResult Publish(const fs::path& target, Durability durability) {
    if (!Close(durability)) {
      return CreateResult::kFailed;
    }
    if (::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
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

 private:
  bool Close(Durability durability) {
    if (durability == Durability::kSync && ::fsync(fd_) != 0) {
      return false;
    }
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

  int fd_ = -1;
  fs::path path_;
  bool committed_ = false;
};

#else  // _WIN32: standard streams, no permission bits and no owner to compare.

using mode_t = int;
constexpr mode_t kPlainMode = 0;

mode_t ModeFrom(const fs::path& /*permissions_from*/) {
  return kPlainMode;
}

class PendingFile {
 public:
  PendingFile() = default;
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  ~PendingFile() {
    out_.close();
    if (!committed_ && !path_.empty()) {
      std::error_code ignored;
      fs::remove(path_, ignored);
    }
  }

  bool Open(const fs::path& target, mode_t /*mode*/) {
    path_ = TemporaryName(target);
    out_.open(path_, std::ios::binary | std::ios::trunc);
    return out_.is_open();
  }

  bool Write(std::string_view bytes) {
    if (!SeamAllows(bytes.size())) {
      return false;
    }
    out_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out_);
  }

  bool Replace(const fs::path& target, Durability /*durability*/) {
    out_.close();
    if (!out_) {
      return false;
    }
    std::error_code ec;
    fs::rename(path_, target, ec);
    committed_ = !ec;
    return committed_;
  }

  CreateResult Publish(const fs::path& target, Durability /*durability*/) {
    out_.close();
    if (!out_) {
      return CreateResult::kFailed;
    }
    std::error_code ec;
    fs::create_hard_link(path_, target, ec);  // never replaces; the temporary name goes
    if (ec == std::errc::file_exists) {
      return CreateResult::kExists;
    }
    return ec ? CreateResult::kFailed : CreateResult::kCreated;
  }

 private:
  std::ofstream out_;
  fs::path path_;
  bool committed_ = false;
};

#endif

}  // namespace

bool WriteFileAtomically(const fs::path& target, std::string_view bytes, Durability durability,
                         const fs::path& permissions_from) {
  PendingFile file;
  return file.Open(target, ModeFrom(permissions_from)) && file.Write(bytes) &&
         file.Replace(target, durability);
}

CreateResult CreateFileAtomically(const fs::path& target, std::string_view bytes,
                                  Durability durability) {
  PendingFile file;
  if (!file.Open(target, kPlainMode) || !file.Write(bytes)) {
    return CreateResult::kFailed;
  }
  return file.Publish(target, durability);
}

#ifndef _WIN32

bool CopyFileAtomically(const fs::path& source, const fs::path& target) {
  const FileDescriptor in(OpenRegularFileForReading(source));
  struct stat st {};
  if (in.get() < 0 || ::fstat(in.get(), &st) != 0) {
    return false;
  }
  PendingFile file;
  if (!file.Open(target, st.st_mode & kPermissionBits)) {
    return false;
  }
  std::vector<char> buffer(64 * 1024);
  for (;;) {
    const ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      return false;
    }
    if (n == 0) {
      break;
    }
    if (!file.Write({buffer.data(), static_cast<std::size_t>(n)})) {
      return false;
    }
  }
  return file.Replace(target, Durability::kClose);
}

#else

bool CopyFileAtomically(const fs::path& source, const fs::path& target) {
  std::error_code ec;
  if (!fs::is_regular_file(source, ec)) {
    return false;
  }
  std::ifstream in(source, std::ios::binary);
  if (!in) {
    return false;
  }
  PendingFile file;
  if (!file.Open(target, kPlainMode)) {
    return false;
  }
  std::vector<char> buffer(64 * 1024);
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const auto n = static_cast<std::size_t>(in.gcount());
    if (n > 0 && !file.Write({buffer.data(), n})) {
      return false;
    }
  }
  if (in.bad() || !in.eof()) {
    return false;
  }
  return file.Replace(target, Durability::kClose);
}

#endif

void SetWriteBlockForTesting(WriteBlockForTesting write_block) {
  write_block_for_testing.store(write_block);
}

}  // namespace qevra::core
