// tests/core/key_stamp_file_test.cc
//
// The key file: written at first start, read after, never replaced, and two copies
// started at once sharing one key.
#include "core/key_stamp_file.h"

#include <functional>

#include <gtest/gtest.h>

#include "core/atomic_file.h"
#include "tests/core/key_stamp_helpers.h"
#include "tests/support/temp_dir.h"

namespace qevra::core {
namespace {

namespace fs = std::filesystem;
using key_stamp_helpers::Entries;
using key_stamp_helpers::FixedNow;
using key_stamp_helpers::Name;
using key_stamp_helpers::NeverCalled;
using testing_support::FileNames;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// The first call gets a clock, so it writes what the clock returns into tt.hed. The second call
// gets NeverCalled, which fails the test if it runs, so it proves that later starts read the file
// instead of making a new stamp.
TEST(KeyStampFileTest, FirstStartWritesTheStampAndLaterStartsReadIt) {
  const TempDir dir;
  const fs::path conf = dir.path() / "conf";
  // The conf folder has to exist before the loader runs: the loader reports a missing folder and
  // does not create it, as a later test checks.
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
      {"a line end an editor saved as CR LF", "20240102030405\r\n", "20240102030405"},
      {"the first of lines ending in CR LF", "20240102030405\r\nsecond\r\n", "20240102030405"},
      {"a CR alone is no line end", "2024\r0102030405", "2024\r0102030405"},
      {"edited by hand", "abc", "abc"},
  };
  // Each case gets its own TempDir, so no key file from one case is still there when the next case
  // loads.
  for (const auto& c : cases) {
    const TempDir dir;
    WriteFile(dir, "tt.hed", c.content);
    const KeyStampLoad load = LoadOrCreateKeyStamp(dir, NeverCalled);
    EXPECT_EQ(load.status, KeyStampStatus::kRead) << c.rule;
    EXPECT_EQ(load.stamp, c.stamp) << c.rule;
    // The file's bytes are unchanged after loading. The loader cuts the stamp at the first LF or
    // CR LF only in the value it returns, and never rewrites the file, even when it is empty or
    // edited by hand.
    EXPECT_EQ(ReadFile(dir.path() / "tt.hed"), c.content) << c.rule;
  }
}

TEST(KeyStampFileTest, AMissingConfFolderIsReportedAndNotCreated) {
  const TempDir dir;
  const fs::path conf = dir.path() / "conf";
  // Only the path is formed here; nothing creates conf, so the loader must find it missing.
  const KeyStampLoad load = LoadOrCreateKeyStamp(conf, NeverCalled);
  EXPECT_EQ(load.status, KeyStampStatus::kConfMissing);
  EXPECT_FALSE(load.ok());
  EXPECT_FALSE(fs::exists(conf));
}

// Two copies of the program start together and both find no key file. The clock seam
// runs between that look and the write, so the other copy's key file is made there.
// Symbolic links, FIFOs, devices and permission bits: key_stamp_file_posix_test.cc.

TEST(KeyStampFileTest, ASecondCopyStartedAtOnceUsesTheFirstCopysKey) {
  const struct {
    const char* rule;
    std::function<void(const fs::path& conf)> other_copy;
    const char* want;
    std::string stamp;
  } cases[] = {
      {"the other copy wrote its key",
       [](const fs::path& conf) { WriteFile(conf, "tt.hed", "20230405060708"); }, "kRead",
       "20230405060708"},
      {"something that cannot be read appeared",
       [](const fs::path& conf) { fs::create_directory(conf / "tt.hed"); }, "kCannotRead", ""},
  };
  // The clock seam plays the second copy. It runs after the loader has looked and found no tt.hed,
  // then makes one, either a file or a folder of that name, and records the folder's entries at
  // that moment.
  for (const auto& c : cases) {
    const TempDir dir;
    const fs::path conf = dir.path();
    std::vector<std::string> made;
    const KeyStampLoad load = LoadOrCreateKeyStamp(conf, [&] {
      c.other_copy(conf);
      made = Entries(conf);
      return std::string("20240102030405");
    });
    EXPECT_STREQ(Name(load.status), c.want) << c.rule;
    EXPECT_EQ(load.stamp, c.stamp) << c.rule;
    // Entries records each name with its kind and file contents. If the listing matches the
    // snapshot taken inside the clock, the loader wrote nothing over what the other copy made. A
    // folder named tt.hed gives kCannotRead with an empty stamp.
    EXPECT_EQ(Entries(conf), made) << c.rule << ": the other copy's key file was replaced";
  }
}

TEST(KeyStampFileTest, AStampThatCannotBeWrittenIsReportedAndLeavesNothing) {
  const TempDir dir;
  // A block that returns false makes every write fail as a full disk would. It is cleared with
  // nullptr straight after this one call, so only this load is refused.
  SetWriteBlockForTesting([](std::size_t) { return false; });  // the disk is full
  const KeyStampLoad load = LoadOrCreateKeyStamp(dir, FixedNow);
  SetWriteBlockForTesting(nullptr);
  EXPECT_EQ(load.status, KeyStampStatus::kCannotWrite);
  EXPECT_TRUE(load.stamp.empty());
  // An empty folder means that neither the key file nor any temporary file from the failed write
  // was left behind.
  EXPECT_TRUE(FileNames(dir).empty());
}

}  // namespace
}  // namespace qevra::core
