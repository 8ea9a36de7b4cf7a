// tests/support/temp_dir.h
//
// A temporary folder per test (or per row of a table) that removes itself, with small
// helpers to put files in it and list what is there.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qevra::testing_support {

class TempDir {
 public:
  TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();

  const std::filesystem::path& path() const { return path_; }
  operator const std::filesystem::path&() const {
    return path_;
  }  // NOLINT(google-explicit-constructor)

 private:
  std::filesystem::path path_;
};

// Writes `bytes` to `dir`/`name` (a name may hold UTF-8) and returns the file's path.
std::filesystem::path WriteFile(const std::filesystem::path& dir, std::string_view name,
                                std::string_view bytes);

// The whole content of `path` as bytes; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

// The names (UTF-8) of the entries of `dir`, sorted.
std::vector<std::string> FileNames(const std::filesystem::path& dir);

}  // namespace qevra::testing_support
