// core/file_bytes.cc
#include "core/file_bytes.h"

#include <cerrno>
#include <fstream>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>

#include <sys/stat.h>
#endif

namespace qevra::core {

namespace fs = std::filesystem;

#ifndef _WIN32

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) {
    ::close(fd_);
  }
}

int OpenRegularFileForReading(const fs::path& path) {
  // O_NONBLOCK: opening a FIFO with no writer, or a device, must not wait. O_NOCTTY: a
  // terminal opened by mistake must not become the program's own.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = EINVAL;
    return -1;
  }
  // Plain blocking reads from here on, whatever the file system makes of O_NONBLOCK.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

FileRead ReadRegularFile(const fs::path& path) {
  const int fd = OpenRegularFileForReading(path);
  if (fd < 0) {
    struct stat st {};
    const bool nothing_there =
        errno == ENOENT && ::lstat(path.c_str(), &st) != 0 && errno == ENOENT;
    return {.status = nothing_there ? FileReadStatus::kMissing : FileReadStatus::kUnreadable};
  }
  FileRead read;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_size > 0) {
    read.bytes.reserve(static_cast<std::size_t>(st.st_size));
  }
  // Until the end, not up to the size taken above: the file may still be growing.
  char chunk[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      ::close(fd);
      return {.status = FileReadStatus::kUnreadable};
    }
    if (n == 0) {
      break;
    }
    read.bytes.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return read;
}

#else  // _WIN32: no FIFOs to wait on; a look at the name, then a stream.

FileRead ReadRegularFile(const fs::path& path) {
  std::error_code error;
  const fs::file_status link = fs::symlink_status(path, error);
  if (link.type() == fs::file_type::not_found) {
    return {.status = FileReadStatus::kMissing};
  }
  if (!fs::is_regular_file(path, error)) {
    return {.status = FileReadStatus::kUnreadable};
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return {.status = FileReadStatus::kUnreadable};
  }
  FileRead read;
  char chunk[64 * 1024];
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    read.bytes.append(chunk, static_cast<std::size_t>(in.gcount()));
  }
  if (in.bad()) {
    return {.status = FileReadStatus::kUnreadable};
  }
  return read;
}

#endif

std::optional<std::string> ReadFileBytes(const fs::path& path) {
  FileRead read = ReadRegularFile(path);
  if (read.status != FileReadStatus::kRead) {
    return std::nullopt;
  }
  return std::move(read.bytes);
}

}  // namespace qevra::core
