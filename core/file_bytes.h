// core/file_bytes.h
//
// The one reader of files: regular files only, whole, within a cap or in pieces (for
// inputs that may be far larger than what a job keeps of them), or through an open
// RegularFileReader. A name that leads to a folder, a FIFO, a device
// or nowhere (a dangling symbolic link) is refused without waiting on it, including one
// that turns into such a thing between any look at it and the read: the file is opened
// first, without blocking, and what was opened is what is checked.
//
// No Qt. Safe to call from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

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

enum class PiecesRead {
  kRead,        // to the end, or until `take` said no more
  kUnreadable,  // the file could not be opened or read: the pieces so far were not all of it
  kStopped,     // a stop was requested
};

// Reads the regular file at `path` from its start in pieces of kFilePieceSize bytes and
// hands each to `take`, with `last` true on the final one (which may be empty). Stops early,
// and still returns kRead, when `take` returns false. kUnreadable when the file cannot be
// opened or read (a folder, a FIFO or a device is never opened for reading). `stop` is
// looked at before each piece after the first: a file of one piece is always read whole,
// a longer one ends with kStopped once a stop was requested.
PiecesRead ReadFileInPieces(const std::filesystem::path& path,
                            const std::function<bool(std::string_view piece, bool last)>& take,
                            const std::stop_token& stop = {});

// All bytes of the regular file at `path` when it holds at most `cap` bytes; nullopt when
// there is none to read or it is larger. A file whose size is over the cap is refused
// before any of it is read, and one that grows while it is read is never held past the
// cap: memory stays within `cap` and one piece, whatever the file's size.
std::optional<std::string> ReadFileBytesWithin(const std::filesystem::path& path, std::size_t cap);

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
