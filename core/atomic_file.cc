// core/atomic_file.cc
#include "core/atomic_file.h"

#include <atomic>
#include <cerrno>
#include <fstream>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace qevra::core {
namespace {

namespace fs = std::filesystem;

std::atomic<WriteBlockForTesting> write_block_for_testing{nullptr};

bool SeamAllows(std::size_t bytes) {
  const WriteBlockForTesting seam = write_block_for_testing.load();
  return seam == nullptr || seam(bytes);
}

// A short name of our own beside the target: the target's own name may already be near
// the file system's length limit.
fs::path TemporaryName(const fs::path& target) {
  static std::atomic<unsigned> counter{0};
  thread_local std::mt19937 random{std::random_device{}()};
  const std::string name =
      ".qevra-" + std::to_string(random()) + "-" + std::to_string(counter.fetch_add(1)) + ".tmp";
  return target.parent_path() / name;
}

#ifndef _WIN32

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
      std::error_code ignored;
      fs::remove(path_, ignored);
    }
  }

  bool Open(const fs::path& target) {
    for (int attempt = 0; attempt < 100; ++attempt) {
      const fs::path candidate = TemporaryName(target);
      fd_ = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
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

  bool Commit(const fs::path& target, Durability durability) {
    if (durability == Durability::kSync && ::fsync(fd_) != 0) {
      return false;
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
      return false;
    }
    if (::rename(path_.c_str(), target.c_str()) != 0) {
      return false;
    }
    committed_ = true;
    if (durability == Durability::kSync) {
      // The rename itself lives in the folder's entry list.
      const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
      const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
      }
    }
    return true;
  }

 private:
  int fd_ = -1;
  fs::path path_;
  bool committed_ = false;
};

#else  // _WIN32: standard streams, and a rename that replaces the target.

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

  bool Open(const fs::path& target) {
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

  bool Commit(const fs::path& target, Durability /*durability*/) {
    out_.close();
    if (!out_) {
      return false;
    }
    std::error_code ec;
    fs::rename(path_, target, ec);
    committed_ = !ec;
    return committed_;
  }

 private:
  std::ofstream out_;
  fs::path path_;
  bool committed_ = false;
};

#endif

}  // namespace

bool WriteFileAtomically(const fs::path& target, std::string_view bytes, Durability durability) {
  PendingFile file;
  return file.Open(target) && file.Write(bytes) && file.Commit(target, durability);
}

bool CopyFileAtomically(const fs::path& source, const fs::path& target) {
  std::ifstream in(source, std::ios::binary);
  if (!in) {
    return false;
  }
  PendingFile file;
  if (!file.Open(target)) {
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
  return file.Commit(target, Durability::kClose);
}

void SetWriteBlockForTesting(WriteBlockForTesting write_block) {
  write_block_for_testing.store(write_block);
}

}  // namespace qevra::core
