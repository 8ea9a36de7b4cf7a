// tests/core/atomic_file_posix_test.cc
//
// The atomic writer on POSIX: permission bits and the umask, FIFOs and devices, symbolic
// links, other users' files, and a write killed in a forked child.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "core/atomic_file.h"
#include "core/key_stamp_file.h"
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

TEST(AtomicFileTest, ADanglingSymbolicLinkIsNeverWrittenThrough) {
  for (const Durability durability : {Durability::kClose, Durability::kSync}) {
    const TempDir dir;
    fs::create_symlink("target", dir.path() / "new");
    EXPECT_EQ(CreateFileAtomically(dir.path() / "new", "bytes", durability), CreateResult::kExists);
    EXPECT_EQ(FileNames(dir), std::vector<std::string>{"new"});  // no temporary, no link target
  }
}

// Where the no-replace rename is missing (older kernels, some network and FUSE file
// systems), a new file is published as a second hard link and its temporary name removed:
// that never replaces anything either, and leaves no temporary behind. Each error number
// such a system answers takes that road.
TEST(AtomicFileTest, TheHardLinkPublishNeverReplacesAnything) {
  constexpr struct {
    const char* rule;
    int error;
  } kRefusals[] = {
      {"a kernel without the call", ENOSYS},
      {"a file system without the flag", ENOTSUP},
      {"a file system that calls the flag invalid", EINVAL},
  };
  const struct {
    const char* rule;
    std::function<void(const fs::path& dir)> make;  // what is at dir/"new" beforehand
    CreateResult want;
  } cases[] = {
      {"nothing there", [](const fs::path&) {}, CreateResult::kCreated},
      {"a file", [](const fs::path& d) { WriteFile(d, "new", "old"); }, CreateResult::kExists},
      {"a dangling link", [](const fs::path& d) { fs::create_symlink("gone", d / "new"); },
       CreateResult::kExists},
  };
  // The real rename comes back however the case ends, so no later test takes this road.
  struct Refused {
    explicit Refused(int error) { SetNoReplaceRenameErrorForTesting(error); }
    Refused(const Refused&) = delete;
    Refused& operator=(const Refused&) = delete;
    ~Refused() { SetNoReplaceRenameErrorForTesting(0); }
  };
  for (const auto& refusal : kRefusals) {
    SCOPED_TRACE(refusal.rule);
    const Refused refused(refusal.error);
    for (const auto& c : cases) {
      const TempDir dir;
      c.make(dir);
      const std::vector<std::string> before = FileNames(dir);
      const std::string old =
          fs::is_regular_file(dir.path() / "new") ? ReadFile(dir.path() / "new") : "";
      EXPECT_EQ(CreateFileAtomically(dir.path() / "new", "bytes", Durability::kSync), c.want)
          << c.rule;
      if (c.want == CreateResult::kCreated) {
        EXPECT_EQ(ReadFile(dir.path() / "new"), "bytes") << c.rule;
        EXPECT_EQ(FileNames(dir), std::vector<std::string>{"new"}) << c.rule;
        std::error_code missing;  // already reported above
        EXPECT_EQ(fs::hard_link_count(dir.path() / "new", missing), 1U)
            << c.rule;  // the temporary went
      } else {
        EXPECT_EQ(FileNames(dir), before) << c.rule;
        if (!old.empty()) {
          EXPECT_EQ(ReadFile(dir.path() / "new"), old) << c.rule;
        }
      }
    }
    // The key file is published this way too: one that exists is read, never replaced, and
    // the first start makes one.
    const TempDir work;
    fs::create_directory(work.path() / "conf");
    WriteFile(work.path() / "conf", "tt.hed", "20200101000000");
    const KeyStampLoad load =
        LoadOrCreateKeyStamp(work.path() / "conf", [] { return "20991231235959"; });
    EXPECT_EQ(load.status, KeyStampStatus::kRead);
    EXPECT_EQ(load.stamp, "20200101000000");
    EXPECT_EQ(ReadFile(work.path() / "conf" / "tt.hed"), "20200101000000");
    const TempDir fresh;
    fs::create_directory(fresh.path() / "conf");
    EXPECT_EQ(LoadOrCreateKeyStamp(fresh.path() / "conf", [] { return "20991231235959"; }).status,
              KeyStampStatus::kCreated);
    EXPECT_EQ(ReadFile(fresh.path() / "conf" / "tt.hed"), "20991231235959");
  }
}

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
  fs::create_symlink("/dev/null", dir.path() / "device");
  for (const char* source : {"folder", "fifo", "device"}) {
    EXPECT_FALSE(CopyFileAtomically(dir.path() / source, dir.path() / "copy")) << source;
  }
  EXPECT_EQ(FileNames(dir), (std::vector<std::string>{"device", "fifo", "folder"}));
}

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

}  // namespace
}  // namespace qevra::core
