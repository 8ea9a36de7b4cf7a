// tests/core/file_bytes_test.cc
#include "core/file_bytes.h"

#include <functional>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace qevra::core {
namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;
using testing_support::WriteFile;

const char* Name(FileReadStatus status) {
  switch (status) {
    case FileReadStatus::kRead:
      return "kRead";
    case FileReadStatus::kMissing:
      return "kMissing";
    case FileReadStatus::kUnreadable:
      return "kUnreadable";
  }
  return "?";
}

struct Row {
  const char* rule;
  std::function<void(const fs::path& dir)> make;  // makes dir/"f" (or does not)
  FileReadStatus want;
  std::string bytes;
};

void Check(const Row& r) {
  const TempDir dir;
  r.make(dir);
  const FileRead read = ReadRegularFile(dir.path() / "f");
  EXPECT_STREQ(Name(read.status), Name(r.want)) << r.rule;
  EXPECT_EQ(read.bytes, r.bytes) << r.rule;
  EXPECT_EQ(ReadFileBytes(dir.path() / "f").has_value(), r.want == FileReadStatus::kRead) << r.rule;
}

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
