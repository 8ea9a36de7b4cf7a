// core/file_bytes.h
//
// Whole-file reads of regular files only. A name that leads to a folder, a FIFO, a device
// or nowhere (a dangling symbolic link) is refused without waiting on it, including one
// that turns into such a thing between any look at it and the read: the file is opened
// first, without blocking, and what was opened is what is checked.
//
// No Qt. Safe to call from any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace qevra::core {

enum class FileReadStatus {
  kRead,        // a regular file (possibly through symbolic links), read whole
  kMissing,     // nothing at all has that name
  kUnreadable,  // something has that name, but no regular file could be read through it
};

struct FileRead {
  FileReadStatus status = FileReadStatus::kRead;
  std::string bytes;  // set for kRead only
};

// Reads the regular file at `path`, following symbolic links. kMissing only when the name
// itself does not exist: a dangling symbolic link is kUnreadable.
FileRead ReadRegularFile(const std::filesystem::path& path);

// All bytes of the regular file at `path`, or nullopt when there is none to read.
std::optional<std::string> ReadFileBytes(const std::filesystem::path& path);

#ifndef _WIN32
// Opens `path` for reading if, once opened, it is a regular file; returns the descriptor
// (close-on-exec, blocking), or -1 with errno set (EINVAL when it is something else).
int OpenRegularFileForReading(const std::filesystem::path& path);

// A descriptor that is closed when it goes.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor();
  int get() const { return fd_; }

 private:
  int fd_;
};
#endif

}  // namespace qevra::core
