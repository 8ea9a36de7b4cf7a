// tests/core/key_stamp_file_test.cc
#include "core/key_stamp_file.h"

#include <gtest/gtest.h>

#include "core/atomic_file.h"
#include "tests/support/temp_dir.h"

namespace qevra::core {
namespace {

namespace fs = std::filesystem;
using testing_support::FileNames;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

std::string FixedNow() {
  return "20240102030405";
}

std::string NeverCalled() {
  ADD_FAILURE() << "a new stamp was made although a key file exists";
  return "19700101000000";
}

TEST(KeyStampFileTest, FirstStartWritesTheStampAndLaterStartsReadIt) {
  const TempDir dir;
  const fs::path conf = dir.path() / "conf";
  fs::create_directory(conf);

  const KeyStampLoad first = LoadOrCreateKeyStamp(conf, FixedNow);
  EXPECT_EQ(first.status, KeyStampStatus::kCreated);
  EXPECT_EQ(first.stamp, "20240102030405");
  EXPECT_EQ(ReadFile(conf / "tt.hed"), "20240102030405");          // no line end, no mark
  EXPECT_EQ(FileNames(conf), std::vector<std::string>{"tt.hed"});  // no temporary file left

  const KeyStampLoad second = LoadOrCreateKeyStamp(conf, NeverCalled);
  EXPECT_EQ(second.status, KeyStampStatus::kRead);
  EXPECT_EQ(second.stamp, "20240102030405");
}

TEST(KeyStampFileTest, AnExistingKeyFileIsReadAsItIsAndNeverReplaced) {
  const struct {
    const char* rule;
    std::string content;
    std::string stamp;
  } cases[] = {
      {"an empty file is an empty stamp", "", ""},
      {"the first line only", "20240102030405\nsecond line", "20240102030405"},
      {"edited by hand", "abc", "abc"},
  };
  for (const auto& c : cases) {
    const TempDir dir;
    WriteFile(dir, "tt.hed", c.content);
    const KeyStampLoad load = LoadOrCreateKeyStamp(dir, NeverCalled);
    EXPECT_EQ(load.status, KeyStampStatus::kRead) << c.rule;
    EXPECT_EQ(load.stamp, c.stamp) << c.rule;
    EXPECT_EQ(ReadFile(dir.path() / "tt.hed"), c.content) << c.rule;
  }
}

TEST(KeyStampFileTest, AMissingConfFolderIsReportedAndNotCreated) {
  const TempDir dir;
  const fs::path conf = dir.path() / "conf";
  const KeyStampLoad load = LoadOrCreateKeyStamp(conf, NeverCalled);
  EXPECT_EQ(load.status, KeyStampStatus::kConfMissing);
  EXPECT_FALSE(load.ok());
  EXPECT_FALSE(fs::exists(conf));
}

TEST(KeyStampFileTest, AKeyFileThatCannotBeReadIsLeftAlone) {
  const TempDir dir;
  fs::create_directory(dir.path() / "tt.hed");  // exists, but no file can be read from it
  const KeyStampLoad load = LoadOrCreateKeyStamp(dir, NeverCalled);
  EXPECT_EQ(load.status, KeyStampStatus::kCannotRead);
  EXPECT_TRUE(fs::is_directory(dir.path() / "tt.hed"));
}

TEST(KeyStampFileTest, AStampThatCannotBeWrittenIsReportedAndLeavesNothing) {
  const TempDir dir;
  SetWriteBlockForTesting([](std::size_t) { return false; });  // the disk is full
  const KeyStampLoad load = LoadOrCreateKeyStamp(dir, FixedNow);
  SetWriteBlockForTesting(nullptr);
  EXPECT_EQ(load.status, KeyStampStatus::kCannotWrite);
  EXPECT_TRUE(load.stamp.empty());
  EXPECT_TRUE(FileNames(dir).empty());
}

}  // namespace
}  // namespace qevra::core
