// core/file_bytes.cc
//
// Whole-file reads built on RegularFileReader, the platform's regular-files-only reader.
#include "core/file_bytes.h"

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

}  // namespace qevra::core
