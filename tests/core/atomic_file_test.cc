// tests/core/atomic_file_test.cc
#include "core/atomic_file.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace qevra::core {
namespace {

namespace fs = std::filesystem;
using testing_support::FileNames;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

TEST(AtomicFileTest, WritesAndReplacesWholeFiles) {
  const TempDir dir;
  const fs::path target = dir.path() / "出力.txt";
  for (const Durability durability : {Durability::kClose, Durability::kSync}) {
    ASSERT_TRUE(WriteFileAtomically(target, "first", durability));
    ASSERT_TRUE(WriteFileAtomically(target, "second, longer", durability));
    EXPECT_EQ(ReadFile(target), "second, longer");
    EXPECT_EQ(FileNames(dir), std::vector<std::string>{"出力.txt"});
  }
}

TEST(AtomicFileTest, AFailedWriteLeavesTheOldFileAndNoTemporary) {
  const TempDir dir;
  const fs::path target = WriteFile(dir, "keep.txt", "old");
  static int writes_allowed = 0;
  writes_allowed = 0;
  SetWriteBlockForTesting([](std::size_t) { return writes_allowed-- > 0; });
  const bool wrote = WriteFileAtomically(target, std::string(100, 'x'), Durability::kSync);
  const bool copied = CopyFileAtomically(target, dir.path() / "copy.txt");
  SetWriteBlockForTesting(nullptr);
  EXPECT_FALSE(wrote);
  EXPECT_FALSE(copied);
  EXPECT_EQ(ReadFile(target), "old");
  EXPECT_EQ(FileNames(dir), std::vector<std::string>{"keep.txt"});
}

TEST(AtomicFileTest, CopiesByteForByte) {
  const TempDir dir;
  std::string bytes;
  for (int i = 0; i < 200000; ++i) {
    bytes.push_back(static_cast<char>(i * 7));
  }
  const fs::path source = WriteFile(dir, "a.bin", bytes);
  ASSERT_TRUE(CopyFileAtomically(source, dir.path() / "b.bin"));
  EXPECT_EQ(ReadFile(dir.path() / "b.bin"), bytes);
}

TEST(AtomicFileTest, FailsCleanlyWhereNothingCanBeWritten) {
  const TempDir dir;
  EXPECT_FALSE(
      WriteFileAtomically(dir.path() / "no-such-folder" / "x.txt", "x", Durability::kClose));
  EXPECT_FALSE(CopyFileAtomically(dir.path() / "missing.txt", dir.path() / "copy.txt"));
  fs::create_directory(dir.path() / "folder");
  EXPECT_FALSE(WriteFileAtomically(dir.path() / "folder", "x", Durability::kClose));
  EXPECT_EQ(FileNames(dir), std::vector<std::string>{"folder"});
  EXPECT_TRUE(fs::is_empty(dir.path() / "folder"));
}

}  // namespace
}  // namespace qevra::core
