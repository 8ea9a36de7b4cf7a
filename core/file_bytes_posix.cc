// core/file_bytes_posix.cc
//
// RegularFileReader on POSIX systems: opened without blocking, so that a FIFO or a device
// never waits, then fstat says whether what was opened is a regular file.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include <sys/stat.h>

#include "core/file_bytes.h"

namespace qevra::core {

RegularFileReader::~RegularFileReader() {
  if (handle_ >= 0) {
    ::close(static_cast<int>(handle_));
  }
}

FileReadStatus RegularFileReader::Open(const std::filesystem::path& path) {
  // O_NONBLOCK: opening a FIFO with no writer, or a device, must not wait. O_NOCTTY: a
  // terminal opened by mistake must not become the program's own.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    struct stat st {};
    const bool nothing_there =
        errno == ENOENT && ::lstat(path.c_str(), &st) != 0 && errno == ENOENT;
    return nothing_there ? FileReadStatus::kMissing : FileReadStatus::kUnreadable;
  }
  struct stat st {};
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  // Plain blocking reads from here on, whatever the file system makes of O_NONBLOCK.
  const int flags = regular ? ::fcntl(fd, F_GETFL) : -1;
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return FileReadStatus::kUnreadable;
  }
  handle_ = fd;
  return FileReadStatus::kRead;
}

std::ptrdiff_t RegularFileReader::Read(char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t n = ::read(static_cast<int>(handle_), buffer, size);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    return n < 0 ? -1 : n;
  }
}

std::ptrdiff_t RegularFileReader::ReadAt(std::uint64_t offset, char* buffer, std::size_t size) {
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
    return -1;
  }
  for (;;) {
    const ssize_t n = ::pread(static_cast<int>(handle_), buffer, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) {
      continue;
    }
    return n < 0 ? -1 : n;
  }
}

std::optional<std::uint64_t> RegularFileReader::Size() const {
  struct stat st {};
  if (::fstat(static_cast<int>(handle_), &st) != 0 || st.st_size < 0) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(st.st_size);
}

unsigned RegularFileReader::PermissionBits() const {
  struct stat st {};
  if (::fstat(static_cast<int>(handle_), &st) != 0) {
    return 0600;  // unknown: give no one else anything
  }
  return st.st_mode & 0777;  // leaves out set-user-ID, set-group-ID, sticky
}

}  // namespace qevra::core
