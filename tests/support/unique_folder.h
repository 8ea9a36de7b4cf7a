// tests/support/unique_folder.h
//
// A new folder of a name no one else has under the system's temporary folder, open to its
// owner only. Header-only, for the tests and the fuzz targets alike.
#pragma once

#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace qevra::testing_support {

// `prefix` followed by random letters; throws when no such folder could be made.
inline std::filesystem::path MakeUniqueFolder(std::string_view prefix) {
  namespace fs = std::filesystem;
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937 random{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
  const fs::path base = fs::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name(prefix);
    for (int i = 0; i < 10; ++i) {
      name.push_back(kLetters[pick(random)]);
    }
    std::error_code ec;
    // create_directory makes the folder only when nothing has the name: it is ours alone.
    if (fs::create_directory(base / name, ec)) {
      fs::permissions(base / name, fs::perms::owner_all, ec);
      return base / name;
    }
  }
  throw std::runtime_error("no temporary folder could be made");
}

}  // namespace qevra::testing_support
