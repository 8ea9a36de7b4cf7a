// fuzz/fuzz_support.h
//
// Helpers shared by the fuzz targets: a property check that stops the run with a
// message, a temporary folder made once per process, and ways to turn the fuzzer's bytes
// into the inputs the code under test takes.
//
// Single-threaded, like libFuzzer's runs; no Qt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

#include "tests/support/unique_folder.h"

namespace qevra::fuzz {

// Stops the process when a property that must hold does not: libFuzzer reports it as a
// crash and keeps the input, and the replay runner names the file.
#define QEVRA_FUZZ_CHECK(condition)                                                      \
  do {                                                                                   \
    if (!(condition)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                      \
    }                                                                                    \
  } while (false)

// The fuzzer's bytes as a string of chars.
inline std::string_view AsChars(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The bytes read as UTF-16 code units, little-endian; an odd last byte is dropped.
inline std::u16string AsUtf16(const std::uint8_t* data, std::size_t size) {
  std::u16string text;
  text.reserve(size / 2);
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  }
  return text;
}

// A folder of this process's own under the system's temporary folder, made on the first
// call and removed when the process exits.
inline const std::filesystem::path& TempFolder() {
  static const std::filesystem::path folder = testing_support::MakeUniqueFolder("qevra-fuzz-");
  static const bool cleanup_registered = [] {
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(TempFolder(), ignored);
    });
    return true;
  }();
  static_cast<void>(cleanup_registered);
  return folder;
}

// Writes `bytes` to TempFolder()/`name`, replacing what was there, and returns the path.
// The old file is removed first: truncating a file that holds data makes ext4 flush it
// to the disk, which slows a run down more than tenfold.
inline std::filesystem::path WriteTempFile(std::string_view name, std::string_view bytes) {
  const std::filesystem::path path = TempFolder() / name;
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  QEVRA_FUZZ_CHECK(static_cast<bool>(out));
  return path;
}

}  // namespace qevra::fuzz
