// tests/core/file_bytes_within_test.cc
//
// Reading a file within a cap, whatever size it claims.
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "core/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace qevra::core {
namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;
using testing_support::WriteFile;

TEST(ReadFileBytesWithin, ReadsUpToTheCapAndNotAByteMore) {
  const TempDir dir;
  const fs::path file = WriteFile(dir, "in.txt", "0123456789");
  EXPECT_EQ(ReadFileBytesWithin(file, 10), "0123456789");
  EXPECT_EQ(ReadFileBytesWithin(file, 9), std::nullopt);
  EXPECT_EQ(ReadFileBytesWithin(WriteFile(dir, "empty.txt", ""), 0), "");
  EXPECT_EQ(ReadFileBytesWithin(dir.path() / "missing.txt", 10), std::nullopt);
  EXPECT_EQ(ReadFileBytesWithin(dir.path(), 10), std::nullopt) << "a folder";
}

// A file whose size says less than it holds, like one that grows after its size was
// looked at: a /proc file is a regular file of size 0. The cap holds while it is read.
TEST(ReadFileBytesWithin, KeepsToTheCapWhateverTheSizeSaid) {
  const fs::path file = "/proc/self/cmdline";
  ASSERT_EQ(fs::file_size(file), 0u);
  const std::optional<std::string> whole = ReadFileBytesWithin(file, 1 << 20);
  ASSERT_TRUE(whole.has_value());
  ASSERT_GT(whole->size(), 1u);
  EXPECT_EQ(ReadFileBytesWithin(file, whole->size()), whole);
  EXPECT_EQ(ReadFileBytesWithin(file, whole->size() - 1), std::nullopt);
}

}  // namespace
}  // namespace qevra::core
