// tests/core/atomic_file_test.cc
#include "core/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "tests/support/file_mode.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unprivileged.h"

namespace qevra::core {
namespace {

namespace fs = std::filesystem;
using testing_support::FileNames;
using testing_support::ModeOf;
using testing_support::ReadFile;
using testing_support::ScopedUmask;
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

TEST(AtomicFileTest, CreatesOnlyWhereNothingHasTheName) {
  const struct {
    const char* rule;
    std::function<void(const fs::path& dir)> make;  // what is at dir/"new" beforehand
    CreateResult want;
  } cases[] = {
      {"nothing there", [](const fs::path&) {}, CreateResult::kCreated},
      {"a file", [](const fs::path& d) { WriteFile(d, "new", "old"); }, CreateResult::kExists},
      {"an empty file", [](const fs::path& d) { WriteFile(d, "new", ""); }, CreateResult::kExists},
      {"a folder", [](const fs::path& d) { fs::create_directory(d / "new"); },
       CreateResult::kExists},
      {"a dangling symbolic link, never written through",
       [](const fs::path& d) { fs::create_symlink("target", d / "new"); }, CreateResult::kExists},
  };
  for (const auto& c : cases) {
    for (const Durability durability : {Durability::kClose, Durability::kSync}) {
      const TempDir dir;
      c.make(dir);
      const std::vector<std::string> before = FileNames(dir);
      const std::string old = ReadFile(dir.path() / "new");
      EXPECT_EQ(CreateFileAtomically(dir.path() / "new", "bytes", durability), c.want) << c.rule;
      if (c.want == CreateResult::kCreated) {
        EXPECT_EQ(ReadFile(dir.path() / "new"), "bytes") << c.rule;
        EXPECT_EQ(FileNames(dir), std::vector<std::string>{"new"}) << c.rule;
      } else {
        EXPECT_EQ(ReadFile(dir.path() / "new"), old) << c.rule;
        EXPECT_EQ(FileNames(dir), before) << c.rule;  // no temporary, no link target
      }
    }
  }
  const TempDir dir;
  EXPECT_EQ(CreateFileAtomically(dir.path() / "no-such-folder" / "new", "x", Durability::kSync),
            CreateResult::kFailed);
  EXPECT_TRUE(FileNames(dir).empty());
}

// ---------------------------------------------------------------------------
// Permission bits.

TEST(AtomicFileTest, NewFilesTakeTheirSourcesPermissionsWithinTheUmask) {
  constexpr struct {
    const char* rule;
    mode_t source;
    mode_t umask;
    mode_t want;
  } kCases[] = {
      {"a private file stays private", 0600, 022, 0600},
      {"the group keeps what it had", 0640, 0, 0640},
      {"read-only stays read-only", 0444, 022, 0444},
      {"the umask takes bits away", 0666, 077, 0600},
      {"the umask never adds bits", 0600, 0, 0600},
      {"an executable stays one", 0750, 022, 0750},
      {"never set-user-ID, set-group-ID or sticky", 07755, 022, 0755},
  };
  for (const auto& c : kCases) {
    const TempDir dir;
    const fs::path source = WriteFile(dir, "source", "bytes");
    ASSERT_EQ(::chmod(source.c_str(), c.source), 0);
    const ScopedUmask umask(c.umask);
    ASSERT_TRUE(WriteFileAtomically(dir.path() / "written", "x", Durability::kClose, source));
    ASSERT_TRUE(CopyFileAtomically(source, dir.path() / "copied"));
    EXPECT_EQ(ModeOf(dir.path() / "written"), c.want) << c.rule << ", written";
    EXPECT_EQ(ModeOf(dir.path() / "copied"), c.want) << c.rule << ", copied";
    ASSERT_TRUE(WriteFileAtomically(dir.path() / "replaced", "x", Durability::kClose));
    ASSERT_TRUE(WriteFileAtomically(dir.path() / "replaced", "y", Durability::kClose, source));
    EXPECT_EQ(ModeOf(dir.path() / "replaced"), c.want) << c.rule << ", replacing a file";
  }
}

TEST(AtomicFileTest, FilesWithoutASourceGetTheUsualPermissions) {
  for (const mode_t mask : {mode_t{022}, mode_t{027}, mode_t{077}}) {
    const TempDir dir;
    const ScopedUmask umask(mask);
    ASSERT_TRUE(WriteFileAtomically(dir.path() / "plain", "x", Durability::kClose));
    ASSERT_EQ(CreateFileAtomically(dir.path() / "new", "x", Durability::kSync),
              CreateResult::kCreated);
    EXPECT_EQ(ModeOf(dir.path() / "plain"), 0666 & ~mask) << mask;
    EXPECT_EQ(ModeOf(dir.path() / "new"), 0666 & ~mask) << mask;
    // A source that went away: nobody but the owner gets anything.
    ASSERT_TRUE(
        WriteFileAtomically(dir.path() / "orphan", "x", Durability::kClose, dir.path() / "gone"));
    EXPECT_EQ(ModeOf(dir.path() / "orphan"), 0600 & ~mask) << mask;
  }
}

TEST(AtomicFileTest, CopiesRegularFilesOnly) {
  const TempDir dir;
  fs::create_directory(dir.path() / "folder");
  ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", dir.path() / "device");
  for (const char* source : {"folder", "fifo", "device"}) {
    EXPECT_FALSE(CopyFileAtomically(dir.path() / source, dir.path() / "copy")) << source;
  }
  EXPECT_EQ(FileNames(dir), (std::vector<std::string>{"device", "fifo", "folder"}));
}

// ---------------------------------------------------------------------------
// Temporary files that a killed run left.

void SetAge(const fs::path& path, std::chrono::seconds age) {
  const timespec times[2] = {{.tv_sec = ::time(nullptr) - age.count(), .tv_nsec = 0},
                             {.tv_sec = ::time(nullptr) - age.count(), .tv_nsec = 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

constexpr std::chrono::seconds kStale = kStaleTemporaryAge + std::chrono::minutes(1);
constexpr std::chrono::seconds kFresh = kStaleTemporaryAge - std::chrono::minutes(1);

// A run killed in the middle of a write: the child process dies inside the write seam.
TEST(AtomicFileTest, AKilledWriteLeavesATemporaryThatALaterWriteRemoves) {
  const TempDir dir;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    SetWriteBlockForTesting([](std::size_t) -> bool { ::_exit(0); });
    (void)WriteFileAtomically(dir.path() / "out.txt", "never whole", Durability::kClose);
    ::_exit(1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const std::vector<std::string> left = FileNames(dir);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_TRUE(left[0].starts_with(".qevra-") && left[0].ends_with(".tmp")) << left[0];

  SetAge(dir.path() / left[0], kStale);
  ASSERT_TRUE(WriteFileAtomically(dir.path() / "other.txt", "x", Durability::kClose));
  EXPECT_EQ(FileNames(dir), std::vector<std::string>{"other.txt"});
}

// One folder with a stale and a fresh temporary file and, all stale too, names that only
// look like one, and things of a temporary's name that are not the writer's own files.
TEST(AtomicFileTest, RemovesOnlyItsOwnStaleTemporaries) {
  const TempDir dir;
  const auto file = [&](const std::string& name, std::chrono::seconds age) {
    SetAge(WriteFile(dir, name, "x"), age);
  };
  const std::vector<std::string> removed = {".qevra-123-4.tmp", ".qevra-0-0.tmp",
                                            ".qevra-4294967295-4294967295.tmp"};
  for (const std::string& name : removed) {
    file(name, kStale);
  }
  std::vector<std::string> kept = {
      ".qevra-5-6.tmp",  // fresh: a write that is still running
      ".qevra-123-4.tmp~",        "x.qevra-123-4.tmp", ".qevra-123-4.tmp.txt",
      ".qevra-123-4.TMP",         ".Qevra-123-4.tmp",  "qevra-123-4.tmp",
      ".qevra-12a-4.tmp",         ".qevra--4.tmp",     ".qevra-123-.tmp",
      ".qevra-12345678901-4.tmp", ".qevra-123.tmp",    ".qevra-1-2-3.tmp",
      ".qevra- 1-2.tmp",          "report.txt"};
  SetAge(WriteFile(dir, kept[0], "x"), kFresh);
  for (std::size_t i = 1; i < kept.size(); ++i) {
    file(kept[i], kStale);
  }
  // A symbolic link of a temporary's name, and the old file it points to.
  file("victim", kStale);
  fs::create_symlink("victim", dir.path() / ".qevra-7-8.tmp");
  SetAge(dir.path() / ".qevra-7-8.tmp", kStale);
  // A folder of a temporary's name, and a stale temporary one folder down.
  fs::create_directory(dir.path() / ".qevra-9-10.tmp");
  SetAge(dir.path() / ".qevra-9-10.tmp", kStale);
  fs::create_directory(dir.path() / "sub");
  SetAge(WriteFile(dir.path() / "sub", ".qevra-1-1.tmp", "x"), kStale);
  kept.insert(kept.end(), {"victim", ".qevra-7-8.tmp", ".qevra-9-10.tmp", "sub"});
  if (testing_support::RunningAsRoot()) {
    // Another user's file: root could remove it, and must not. (Only root can make one.)
    file(".qevra-11-12.tmp", kStale);
    ASSERT_EQ(::lchown((dir.path() / ".qevra-11-12.tmp").c_str(), 65534, 65534), 0);
    SetAge(dir.path() / ".qevra-11-12.tmp", kStale);
    kept.push_back(".qevra-11-12.tmp");
  }

  ASSERT_TRUE(WriteFileAtomically(dir.path() / "out.txt", "x", Durability::kClose));
  kept.push_back("out.txt");
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(FileNames(dir), kept);
  EXPECT_EQ(FileNames(dir.path() / "sub"), std::vector<std::string>{".qevra-1-1.tmp"});
  EXPECT_EQ(ReadFile(dir.path() / "victim"), "x");
}

// The key file's folder is looked through as well.
TEST(AtomicFileTest, CreatingAFileRemovesStaleTemporariesToo) {
  const TempDir dir;
  SetAge(WriteFile(dir, ".qevra-1-2.tmp", "x"), kStale);
  ASSERT_EQ(CreateFileAtomically(dir.path() / "tt.hed", "x", Durability::kSync),
            CreateResult::kCreated);
  EXPECT_EQ(FileNames(dir), std::vector<std::string>{"tt.hed"});
}

}  // namespace
}  // namespace qevra::core
