// formats/file_bytes.cc
#include "formats/file_bytes.h"

#include <algorithm>
#include <string>
#include <system_error>

#ifndef _WIN32
#include <unistd.h>

#include <cerrno>

#include <sys/stat.h>
#else
#include <fstream>
#endif

namespace qevra::formats {

#ifndef _WIN32

namespace {

// Fills `buffer` as far as the file goes; the number of bytes read, or -1 on an error.
ssize_t ReadFull(int fd, std::string& buffer) {
  std::size_t got = 0;
  while (got < buffer.size()) {
    const ssize_t n = ::read(fd, buffer.data() + got, buffer.size() - got);
    // A read interrupted by a signal is retried rather than reported as an error.
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      return -1;
    }
    // Zero means end of file: the buffer stays partly filled, and the count returned below its
    // size tells the caller the read was short.
    if (n == 0) {
      break;
    }
    got += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

}  // namespace

PiecesRead ReadFileInPieces(const std::filesystem::path& path,
                            const std::function<bool(std::string_view piece, bool last)>& take,
                            const std::stop_token& stop) {
  const core::FileDescriptor file(core::OpenRegularFileForReading(path));
  if (file.get() < 0) {
    return PiecesRead::kUnreadable;
  }
  // A small file takes a buffer of its own size (one more byte, to see its end in one read).
  struct stat info {};
  // A file of 10 bytes gets an 11-byte buffer, and ReadFull returns 10. That is short, so no
  // lookahead read is made and the only piece goes out with last true. If fstat fails, a full
  // piece size is used.
  const bool sized = ::fstat(file.get(), &info) == 0 && info.st_size >= 0;
  const std::size_t size =
      sized ? std::min<std::size_t>(static_cast<std::size_t>(info.st_size) + 1, kFilePieceSize)
            : kFilePieceSize;
  std::string piece(size, '\0');
  std::string next(size, '\0');
  ssize_t got = ReadFull(file.get(), piece);
  if (got < 0) {
    return PiecesRead::kUnreadable;
  }
  while (true) {
    // A short read is the end; after a full one, the next piece tells whether there is more.
    ssize_t more = 0;
    // A full read needs a lookahead into `next` to decide `last`. For a file exactly one piece
    // long, the lookahead returns 0, so that piece is already marked last.
    if (static_cast<std::size_t>(got) == piece.size()) {
      more = ReadFull(file.get(), next);
      if (more < 0) {
        return PiecesRead::kUnreadable;
      }
    }
    const bool last = more == 0;
    // Stop is checked only after a piece is handed on, so a single-piece file is always read
    // whole.
    if (!take(std::string_view(piece).substr(0, static_cast<std::size_t>(got)), last) || last) {
      return PiecesRead::kRead;
    }
    if (stop.stop_requested()) {
      return PiecesRead::kStopped;
    }
    // Swapping makes the lookahead the current piece without copying, and the old buffer takes the
    // next lookahead.
    piece.swap(next);
    got = more;
  }
}

#else  // _WIN32

PiecesRead ReadFileInPieces(const std::filesystem::path& path,
                            const std::function<bool(std::string_view piece, bool last)>& take,
                            const std::stop_token& stop) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error))
    return PiecesRead::kUnreadable;
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return PiecesRead::kUnreadable;
  std::string piece(kFilePieceSize, '\0');
  while (true) {
    in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    if (in.bad())
      return PiecesRead::kUnreadable;
    // The piece is last when the read fell short or peek meets end of file. peek can itself fail,
    // hence the second bad() check.
    const bool last = !in || in.peek() == std::char_traits<char>::eof();
    if (in.bad())
      return PiecesRead::kUnreadable;
    if (!take(std::string_view(piece).substr(0, got), last) || last)
      return PiecesRead::kRead;
    if (stop.stop_requested())
      return PiecesRead::kStopped;
  }
}

#endif

std::optional<std::string> ReadFileBytesWithin(const std::filesystem::path& path, std::size_t cap) {
  std::error_code error;
  // When the size cannot be found, only the per-piece check below enforces the cap.
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (!error && size > cap)
    return std::nullopt;
  std::string bytes;
  bool over = false;
  const PiecesRead read = ReadFileInPieces(path, [&](std::string_view piece, bool) {
    // bytes.size() never passes cap, so cap - bytes.size() cannot wrap, and no sum can overflow.
    over = piece.size() > cap - bytes.size();
    if (!over)
      bytes.append(piece);
    return !over;
  });
  // Refusing a piece ends the read with kRead, so `over` is what tells a capped file from a whole
  // one.
  if (read != PiecesRead::kRead || over)
    return std::nullopt;
  return bytes;
}

}  // namespace qevra::formats
