// tests/core/atomic_file_test.cc
//
// Atomic writes, copies and creations: whole files or none, no temporary left behind,
// never replacing on creation, and the sweep of stale temporaries.
#include "core/atomic_file.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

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
  const fs::path target = dir.path() / fs::path(u8"出力.txt");
  for (const Durability durability : {Durability::kClose, Durability::kSync}) {
    ASSERT_TRUE(WriteFileAtomically(target, "first", durability));
    ASSERT_TRUE(WriteFileAtomically(target, "second, longer", durability));
    EXPECT_EQ(ReadFile(target), "second, longer");
    EXPECT_EQ(FileNames(dir), std::vector<std::string>{"出力.txt"});
  }
}

// A file written in pieces: readable under its temporary name while it is written, under
// the target's only once committed, and nowhere when the writer goes uncommitted.
TEST(AtomicFileTest, AFileWrittenInPiecesTakesItsNameOnlyWhenCommitted) {
  for (const bool commit : {true, false}) {
    const TempDir dir;
    const fs::path target = WriteFile(dir, "out.txt", "old");
    {
      AtomicFileWriter writer;
      ASSERT_TRUE(writer.Open(target));
      ASSERT_TRUE(writer.Write("first, "));
      ASSERT_TRUE(writer.Write("second"));
      EXPECT_EQ(ReadFile(writer.temporary_path()), "first, second") << commit;
      EXPECT_EQ(writer.temporary_path().parent_path(), dir.path()) << commit;
      EXPECT_EQ(ReadFile(target), "old") << "replaced only by a whole file";
      if (commit) {
        ASSERT_TRUE(writer.Commit(Durability::kClose));
        EXPECT_TRUE(writer.temporary_path().empty());
        EXPECT_FALSE(writer.Write("more")) << "a committed writer takes nothing more";
      }
    }
    EXPECT_EQ(ReadFile(target), commit ? "first, second" : "old") << commit;
    EXPECT_EQ(FileNames(dir), std::vector<std::string>{"out.txt"}) << commit;
  }
  const TempDir dir;
  AtomicFileWriter nowhere;
  EXPECT_FALSE(nowhere.Open(dir.path() / "missing" / "out.txt"));
  EXPECT_FALSE(nowhere.Write("x"));
  EXPECT_FALSE(nowhere.Commit(Durability::kClose));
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
// Temporary files that a killed run left.

// Permission bits, FIFOs, symbolic links, other users' files and a killed write:
// atomic_file_posix_test.cc.

void SetAge(const fs::path& path, std::chrono::seconds age) {
  fs::last_write_time(path, fs::file_time_type::clock::now() - age);
}

constexpr std::chrono::seconds kStale = kStaleTemporaryAge + std::chrono::minutes(1);
constexpr std::chrono::seconds kFresh = kStaleTemporaryAge - std::chrono::minutes(1);

// Only stale files of exactly the temporary names go; a folder of such a name stays, and
// so does what lies one folder down.
TEST(AtomicFileTest, RemovesStaleTemporariesOfItsOwnNamesOnly) {
  const TempDir dir;
  for (const char* name : {".qevra-123-4.tmp", ".qevra-0-0.tmp"}) {
    SetAge(WriteFile(dir, name, "x"), kStale);
  }
  std::vector<std::string> kept = {".qevra-5-6.tmp", ".qevra-123-4.tmp.txt", ".qevra-12a-4.tmp",
                                   ".qevra-1-2-3.tmp", "report.txt"};
  SetAge(WriteFile(dir, kept[0], "x"), kFresh);  // a write that is still running
  for (std::size_t i = 1; i < kept.size(); ++i) {
    SetAge(WriteFile(dir, kept[i], "x"), kStale);
  }
  // (A folder's time cannot be set through the standard library on Windows; a stale folder
  // of a temporary's name is in atomic_file_posix_test.cc.)
  fs::create_directory(dir.path() / ".qevra-9-10.tmp");
  fs::create_directory(dir.path() / "sub");
  SetAge(WriteFile(dir.path() / "sub", ".qevra-1-1.tmp", "x"), kStale);
  kept.insert(kept.end(), {".qevra-9-10.tmp", "sub", "out.txt"});

  ASSERT_TRUE(WriteFileAtomically(dir.path() / "out.txt", "x", Durability::kClose));
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(FileNames(dir), kept);
  EXPECT_EQ(FileNames(dir.path() / "sub"), std::vector<std::string>{".qevra-1-1.tmp"});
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
