// tests/core/key_stamp_file_posix_test.cc
//
// The key file against what only POSIX systems make: unreadable files, symbolic links
// and dangling ones.
#include <functional>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/key_stamp_file.h"
#include "tests/core/key_stamp_helpers.h"
#include "tests/support/file_mode.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unprivileged.h"

namespace qevra::core {
namespace {

namespace fs = std::filesystem;
using key_stamp_helpers::Entries;
using key_stamp_helpers::FixedNow;
using key_stamp_helpers::Name;
using key_stamp_helpers::NeverCalled;
using testing_support::FileNames;
using testing_support::ModeOf;
using testing_support::ReadFile;
using testing_support::RunUnprivileged;
using testing_support::ScopedUmask;
using testing_support::TempDir;
using testing_support::WriteFile;

// Something that is not a readable regular file has the key file's name: never a new key
// (not even through a dangling link), never an abort, never a hang.
TEST(KeyStampFileTest, AKeyFileThatCannotBeReadIsLeftAlone) {
  const struct {
    const char* rule;
    std::function<void(const fs::path& conf)> make;
  } cases[] = {
      {"a folder", [](const fs::path& conf) { fs::create_directory(conf / "tt.hed"); }},
      {"a symbolic link to a folder",
       [](const fs::path& conf) {
         fs::create_directory(conf / "folder");
         fs::create_directory_symlink("folder", conf / "tt.hed");
       }},
      {"a FIFO",
       [](const fs::path& conf) { ASSERT_EQ(::mkfifo((conf / "tt.hed").c_str(), 0600), 0); }},
      {"a dangling symbolic link",
       [](const fs::path& conf) { fs::create_symlink("elsewhere.hed", conf / "tt.hed"); }},
      {"a symbolic link to a device",
       [](const fs::path& conf) { fs::create_symlink("/dev/null", conf / "tt.hed"); }},
  };
  for (const auto& c : cases) {
    const TempDir dir;
    c.make(dir);
    const std::vector<std::string> before = Entries(dir);
    const KeyStampLoad load = LoadOrCreateKeyStamp(dir, NeverCalled);
    EXPECT_STREQ(Name(load.status), "kCannotRead") << c.rule;
    EXPECT_TRUE(load.stamp.empty()) << c.rule;
    EXPECT_EQ(Entries(dir), before) << c.rule;
  }
}

TEST(KeyStampFileTest, AKeyFileReachedThroughASymbolicLinkIsRead) {
  const TempDir dir;
  WriteFile(dir, "real.hed", "20240102030405");
  fs::create_symlink("real.hed", dir.path() / "tt.hed");
  const KeyStampLoad load = LoadOrCreateKeyStamp(dir, NeverCalled);
  EXPECT_EQ(load.status, KeyStampStatus::kRead);
  EXPECT_EQ(load.stamp, "20240102030405");
  EXPECT_TRUE(fs::is_symlink(dir.path() / "tt.hed"));
}

// Root reads and writes whatever the permission bits say, so these run as an ordinary
// user: as root they would prove nothing.
TEST(KeyStampFileTest, OnlyAMissingKeyFileLeadsToANewStamp) {
  RunUnprivileged([] {
    const struct {
      const char* rule;
      std::function<void(const fs::path& conf)> make;
      std::function<void(const fs::path& conf)> unmake;  // gives the permissions back
      const char* want;
    } cases[] = {
        {"a key file without read permission",
         [](const fs::path& conf) {
           fs::permissions(WriteFile(conf, "tt.hed", "20240102030405"), fs::perms::none);
         },
         [](const fs::path& conf) { fs::permissions(conf / "tt.hed", fs::perms::owner_read); },
         "kCannotRead"},
        {"a conf folder that may not be searched",
         [](const fs::path& conf) {
           WriteFile(conf, "tt.hed", "20240102030405");
           fs::permissions(conf, fs::perms::owner_read | fs::perms::owner_write);
         },
         [](const fs::path& conf) { fs::permissions(conf, fs::perms::owner_all); }, "kCannotRead"},
        {"a conf folder that may not be written, at the first start",
         [](const fs::path& conf) {
           fs::permissions(conf, fs::perms::owner_read | fs::perms::owner_exec);
         },
         [](const fs::path& conf) { fs::permissions(conf, fs::perms::owner_all); }, "kCannotWrite"},
    };
    for (const auto& c : cases) {
      const TempDir dir;
      const fs::path conf = dir.path() / "conf";
      fs::create_directory(conf);
      c.make(conf);
      const KeyStampLoad load =
          LoadOrCreateKeyStamp(conf, [] { return std::string("19990101000000"); });
      c.unmake(conf);
      EXPECT_STREQ(Name(load.status), c.want) << c.rule;
      EXPECT_TRUE(load.stamp.empty()) << c.rule;
      const bool had_key = std::string(c.want) == "kCannotRead";
      EXPECT_EQ(FileNames(conf),
                had_key ? std::vector<std::string>{"tt.hed"} : std::vector<std::string>{})
          << c.rule;
      EXPECT_EQ(ReadFile(conf / "tt.hed"), had_key ? "20240102030405" : "") << c.rule;
    }
    // And where the user may write, the first start does make the key file.
    const TempDir dir;
    EXPECT_EQ(LoadOrCreateKeyStamp(dir, FixedNow).status, KeyStampStatus::kCreated);
    EXPECT_EQ(ReadFile(dir.path() / "tt.hed"), "20240102030405");
  });
}

// The other copy's key file is a dangling symbolic link: nothing is written through it.
TEST(KeyStampFileTest, ADanglingLinkMadeByASecondCopyIsLeftAlone) {
  const TempDir dir;
  std::vector<std::string> made;
  const KeyStampLoad load = LoadOrCreateKeyStamp(dir, [&] {
    fs::create_symlink("nowhere", dir.path() / "tt.hed");
    made = Entries(dir);
    return std::string("20240102030405");
  });
  EXPECT_STREQ(Name(load.status), "kCannotRead");
  EXPECT_TRUE(load.stamp.empty());
  EXPECT_EQ(Entries(dir), made);
}

// A new key file is its owner's alone whatever the umask: one that would give others read
// access, and one that would take the owner's own bits. Whoever can read it can decrypt
// every file of the installation.
TEST(KeyStampFileTest, ANewKeyFileIsReadableByItsOwnerAlone) {
  constexpr struct {
    const char* rule;
    mode_t umask;
  } kCases[] = {
      {"the usual umask", 022},
      {"no umask at all", 0},
      {"a umask that takes the owner's write bit", 0277},
  };
  for (const auto& c : kCases) {
    const TempDir dir;
    {
      const ScopedUmask mask(c.umask);
      ASSERT_EQ(LoadOrCreateKeyStamp(dir, FixedNow).status, KeyStampStatus::kCreated) << c.rule;
    }
    EXPECT_EQ(ModeOf(KeyStampPath(dir)), 0600u) << c.rule;
    EXPECT_EQ(KeyFileOpenToOthers(KeyStampPath(dir)), KeyFileAccess::kOwnerOnly) << c.rule;
  }
}

// An existing key file is read as it is, never changed; others' read bits are reported.
TEST(KeyStampFileTest, AnExistingKeyFileOpenToOthersIsReportedAndLeftAsItIs) {
  constexpr struct {
    const char* rule;
    mode_t mode;
    KeyFileAccess access;
  } kCases[] = {
      {"readable by all", 0644, KeyFileAccess::kOpenToOthers},
      {"readable by its group", 0640, KeyFileAccess::kOpenToOthers},
      {"writable by its group but not readable", 0620, KeyFileAccess::kOwnerOnly},
      {"its owner's alone", 0600, KeyFileAccess::kOwnerOnly},
  };
  for (const auto& c : kCases) {
    const TempDir dir;
    const fs::path key = WriteFile(dir, "tt.hed", "20240102030405");
    ASSERT_EQ(::chmod(key.c_str(), c.mode), 0);
    EXPECT_EQ(KeyFileOpenToOthers(key), c.access) << c.rule;
    EXPECT_EQ(LoadOrCreateKeyStamp(dir, NeverCalled).stamp, "20240102030405") << c.rule;
    EXPECT_EQ(ModeOf(key), c.mode) << c.rule;
  }
  EXPECT_EQ(KeyFileOpenToOthers(TempDir().path() / "tt.hed"), KeyFileAccess::kUnknown);
}

}  // namespace
}  // namespace qevra::core
