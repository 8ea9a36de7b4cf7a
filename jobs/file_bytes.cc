// jobs/file_bytes.cc
#include "jobs/file_bytes.h"

#include <algorithm>
#include <fstream>
#include <system_error>

namespace qevra::jobs {

// Read in one piece when the size is known. Only regular files: a folder or a pipe is not
// something to read whole.
std::optional<std::string> ReadFileBytes(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error))
    return std::nullopt;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error)
    return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return std::nullopt;
  std::string bytes;
  bytes.resize(static_cast<std::size_t>(size));
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  if (in.bad())
    return std::nullopt;
  if (in) {
    // The file may have grown since its size was taken: read the rest too.
    char chunk[64 * 1024];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
      bytes.append(chunk, static_cast<std::size_t>(in.gcount()));
    }
    if (in.bad())
      return std::nullopt;
  }
  return bytes;
}

bool ReadFileInPieces(const std::filesystem::path& path,
                      const std::function<bool(std::string_view piece, bool last)>& take) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error))
    return false;
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return false;
  // A short read, or nothing left after a full one, is the end. A small file takes a
  // buffer of its own size.
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  std::string piece(
      error ? kFilePieceSize
            : static_cast<std::size_t>(std::min<std::uintmax_t>(size + 1, kFilePieceSize)),
      '\0');
  while (true) {
    in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    if (in.bad())
      return false;
    const bool last = !in || in.peek() == std::char_traits<char>::eof();
    if (in.bad())
      return false;
    if (!take(std::string_view(piece).substr(0, got), last) || last)
      return true;
  }
}

}  // namespace qevra::jobs
