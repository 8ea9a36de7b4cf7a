// tests/core/file_bytes_test.cc
//
// Whole-file reads of regular files, and folders refused.
#include "core/file_bytes.h"

#include <functional>

#include <gtest/gtest.h>

#include "tests/core/file_read_rows.h"
#include "tests/support/temp_dir.h"

namespace qevra::core {
namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;
using testing_support::WriteFile;

using file_read_rows::Check;
using file_read_rows::Row;

TEST(FileBytesTest, ReadsRegularFilesAndRefusesFolders) {
  const std::string big(300 * 1024, 'b');  // more than one read's worth
  const Row rows[] = {
      {"a regular file", [](const fs::path& d) { WriteFile(d, "f", "bytes\n"); },
       FileReadStatus::kRead, "bytes\n"},
      {"an empty file", [](const fs::path& d) { WriteFile(d, "f", ""); }, FileReadStatus::kRead,
       ""},
      {"a large file", [&](const fs::path& d) { WriteFile(d, "f", big); }, FileReadStatus::kRead,
       big},
      {"nothing of that name", [](const fs::path&) {}, FileReadStatus::kMissing, ""},
      {"a folder", [](const fs::path& d) { fs::create_directory(d / "f"); },
       FileReadStatus::kUnreadable, ""},
  };
  for (const Row& r : rows) {
    Check(r);
  }
}

// Symbolic links, FIFOs, devices and permission bits: file_bytes_posix_test.cc; names of
// devices and files held open by another program: file_bytes_windows_test.cc.

}  // namespace
}  // namespace qevra::core
