// core/file_bytes.cc
//
// Whole-file and piecewise reads built on RegularFileReader, the platform's
// regular-files-only reader.
#include "core/file_bytes.h"

#include <algorithm>

namespace qevra::core {

namespace fs = std::filesystem;

FileRead ReadRegularFile(const fs::path& path) {
  RegularFileReader file;
  const FileReadStatus opened = file.Open(path);
  if (opened != FileReadStatus::kRead) {
    return {.status = opened};
  }
  FileRead read;
  if (const std::optional<std::uint64_t> size = file.Size(); size && *size > 0) {
    read.bytes.reserve(static_cast<std::size_t>(*size));
  }
  // Until the end, not up to the size taken above: the file may still be growing.
  char chunk[kFilePieceSize];
  for (;;) {
    const std::ptrdiff_t n = file.Read(chunk, sizeof chunk);
    if (n < 0) {
      return {.status = FileReadStatus::kUnreadable};
    }
    if (n == 0) {
      return read;
    }
    read.bytes.append(chunk, static_cast<std::size_t>(n));
  }
}

std::optional<std::string> ReadFileBytes(const fs::path& path) {
  FileRead read = ReadRegularFile(path);
  if (read.status != FileReadStatus::kRead) {
    return std::nullopt;
  }
  return std::move(read.bytes);
}

namespace {

// Fills `buffer` as far as the file goes; the number of bytes read, or -1 on an error.
std::ptrdiff_t ReadFull(RegularFileReader& file, std::string& buffer) {
  std::size_t got = 0;
  while (got < buffer.size()) {
    const std::ptrdiff_t n = file.Read(buffer.data() + got, buffer.size() - got);
    if (n < 0) {
      return -1;
    }
    if (n == 0) {
      break;
    }
    got += static_cast<std::size_t>(n);
  }
  return static_cast<std::ptrdiff_t>(got);
}

}  // namespace

PiecesRead ReadFileInPieces(const std::filesystem::path& path,
                            const std::function<bool(std::string_view piece, bool last)>& take,
                            const std::stop_token& stop) {
  RegularFileReader file;
  if (file.Open(path) != FileReadStatus::kRead) {
    return PiecesRead::kUnreadable;
  }
  // A small file takes a buffer of its own size (one more byte, to see its end in one read).
  const std::optional<std::uint64_t> known = file.Size();
  const std::size_t size =
      known ? static_cast<std::size_t>(std::min<std::uint64_t>(*known + 1, kFilePieceSize))
            : kFilePieceSize;
  std::string piece(size, '\0');
  std::string next(size, '\0');
  std::ptrdiff_t got = ReadFull(file, piece);
  if (got < 0) {
    return PiecesRead::kUnreadable;
  }
  while (true) {
    // A short read is the end; after a full one, the next piece tells whether there is more.
    std::ptrdiff_t more = 0;
    if (static_cast<std::size_t>(got) == piece.size()) {
      more = ReadFull(file, next);
      if (more < 0) {
        return PiecesRead::kUnreadable;
      }
    }
    const bool last = more == 0;
    if (!take(std::string_view(piece).substr(0, static_cast<std::size_t>(got)), last) || last) {
      return PiecesRead::kRead;
    }
    if (stop.stop_requested()) {
      return PiecesRead::kStopped;
    }
    piece.swap(next);
    got = more;
  }
}

std::optional<std::string> ReadFileBytesWithin(const std::filesystem::path& path, std::size_t cap) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (!error && size > cap)
    return std::nullopt;
  std::string bytes;
  bool over = false;
  const PiecesRead read = ReadFileInPieces(path, [&](std::string_view piece, bool) {
    over = piece.size() > cap - bytes.size();
    if (!over)
      bytes.append(piece);
    return !over;
  });
  if (read != PiecesRead::kRead || over)
    return std::nullopt;
  return bytes;
}

}  // namespace qevra::core
