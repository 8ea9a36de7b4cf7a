// tests/support/temp_dir.cc
//
// Temporary folders for the tests, and the file helpers that go with them.
#include "tests/support/temp_dir.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

#include "tests/support/unique_folder.h"

namespace qevra::testing_support {

namespace fs = std::filesystem;

TempDir::TempDir() {
  path_ = MakeUniqueFolder("qevra-test-");
}

// Every error goes into `ignored` and nothing throws from the destructor; whatever still cannot be
// removed stays behind.
TempDir::~TempDir() {
  std::error_code ignored;
  // A test may have taken permissions away; give them back so everything can go.
  for (auto it = fs::recursive_directory_iterator(path_, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    // Adding owner_all to each entry lets the walk descend into folders a test made unreadable,
    // and lets remove_all delete their contents afterwards.
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  // The top folder is restored too, in case a test changed its own permissions.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(path_, ignored);
}

fs::path WriteFile(const fs::path& dir, std::string_view name, std::string_view bytes) {
  // The name's bytes go in as a UTF-8 path, so a non-ASCII name is not read in the locale's narrow
  // encoding.
  const fs::path path = dir / fs::path(std::u8string(name.begin(), name.end()));
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path;
}

std::string ReadFile(const fs::path& path) {
  std::error_code ec;
  // A missing path, a folder or a failed check all give the empty text, the same as an empty file.
  if (!fs::is_regular_file(path, ec)) {
    return {};
  }
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> FileNames(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  // With an error code, a folder that cannot be opened yields no entries and an empty list.
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    const std::u8string name = entry.path().filename().u8string();
    names.emplace_back(name.begin(), name.end());
  }
  // Sorting makes the result independent of the order the file system lists entries in.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace qevra::testing_support
