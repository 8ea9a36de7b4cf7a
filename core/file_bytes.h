// core/file_bytes.h
//
// Whole-file reads of regular files only. A name that leads to a folder, a FIFO, a device
// or nowhere (a dangling symbolic link) is refused without waiting on it, including one
// that turns into such a thing between any look at it and the read: the file is opened
// first, without blocking, and what was opened is what is checked.
//
// No Qt. Safe to call from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace qevra::core {

// The size of the pieces in which files are read and copied: 64 KiB.
inline constexpr std::size_t kFilePieceSize = 64 * 1024;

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

// A regular file open for reading, closed when it goes. What the name leads to is checked
// once it is open: a folder, a FIFO or a device is refused without waiting on it. On
// Windows a device name ("NUL", "COM1.txt") or a name that Windows would change (one that
// ends in a dot or a space) is refused before anything is opened, and a file that another
// program holds open without sharing it is unreadable. (file_bytes_posix.cc and
// file_bytes_windows.cc.)
class RegularFileReader {
 public:
  RegularFileReader() = default;
  RegularFileReader(const RegularFileReader&) = delete;
  RegularFileReader& operator=(const RegularFileReader&) = delete;
  ~RegularFileReader();

  // kRead once the regular file at `path` is open; kMissing only when nothing at all has
  // the name.
  FileReadStatus Open(const std::filesystem::path& path);

  // Reads up to `size` bytes into `buffer`: the number read, 0 at the end, -1 on an error.
  std::ptrdiff_t Read(char* buffer, std::size_t size);

  // Reads up to `size` bytes from `offset` into `buffer`, as Read does. Where Read goes on
  // afterwards is the platform's: a caller uses one of the two.
  std::ptrdiff_t ReadAt(std::uint64_t offset, char* buffer, std::size_t size);

  // The size the file has now (it may still grow), or nullopt when that cannot be told.
  std::optional<std::uint64_t> Size() const;

  // The file's read, write and execute bits for its owner, group and others; 0 where the
  // system has none.
  unsigned PermissionBits() const;

 private:
  std::intptr_t handle_ = -1;  // a descriptor, or a Windows handle
};

}  // namespace qevra::core
