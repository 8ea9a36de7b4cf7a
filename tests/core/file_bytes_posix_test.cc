// tests/core/file_bytes_posix_test.cc
//
// The regular-files-only reader against what only POSIX systems make: FIFOs, devices,
// symbolic links, and files the user may not read.
#include <functional>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/file_bytes.h"
#include "tests/core/file_read_rows.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unprivileged.h"

namespace qevra::core {
namespace {

namespace fs = std::filesystem;
using testing_support::RunUnprivileged;
using testing_support::TempDir;
using testing_support::WriteFile;

using file_read_rows::Check;
using file_read_rows::Row;

// Each row is built at dir/"f" in a fresh folder and checked by Check, which also requires
// ReadFileBytes to give a value exactly when the expected status is kRead.
TEST(FileBytesTest, ReadsThroughLinksToRegularFilesOnlyAndNeverWaits) {
  // A FIFO with no writer would block a plain open for reading, so that row returning kUnreadable
  // at all shows the reader does not wait on it.
  const Row rows[] = {
      {"a symbolic link to a regular file",
       [](const fs::path& d) {
         WriteFile(d, "real", "linked");
         // The link target is relative, so it resolves against the link's own folder d, where
         // "real" was just written.
         fs::create_symlink("real", d / "f");
       },
       FileReadStatus::kRead, "linked"},
      {"a dangling symbolic link is not missing",
       [](const fs::path& d) { fs::create_symlink("nowhere", d / "f"); },
       FileReadStatus::kUnreadable, ""},
      {"a symbolic link to a folder",
       [](const fs::path& d) {
         fs::create_directory(d / "folder");
         fs::create_directory_symlink("folder", d / "f");
       },
       FileReadStatus::kUnreadable, ""},
      {"a FIFO without a writer",
       [](const fs::path& d) { ASSERT_EQ(::mkfifo((d / "f").c_str(), 0600), 0); },
       FileReadStatus::kUnreadable, ""},
      {"a symbolic link to a device",
       [](const fs::path& d) { fs::create_symlink("/dev/null", d / "f"); },
       FileReadStatus::kUnreadable, ""},
      {"a symbolic link loop", [](const fs::path& d) { fs::create_symlink("f", d / "f"); },
       FileReadStatus::kUnreadable, ""},
  };
  for (const Row& r : rows) {
    Check(r);
  }
}

// What the permission bits forbid: run as an ordinary user, since root may read anything.
TEST(FileBytesTest, AFileThatMayNotBeReadIsUnreadableNotMissing) {
  // The rows are built and checked inside the callback, so the same ordinary user who makes the
  // files is the one refused by their permission bits.
  RunUnprivileged([] {
    const Row rows[] = {
        {"no read permission",
         [](const fs::path& d) { fs::permissions(WriteFile(d, "f", "secret"), fs::perms::none); },
         FileReadStatus::kUnreadable, ""},
        {"a folder that may not be searched",
         [](const fs::path& d) {
           fs::create_directory(d / "sub");
           WriteFile(d / "sub", "f", "secret");
           fs::create_symlink("sub/f", d / "f");
           // Read and write without execute lets sub's names be listed but not looked up, so
           // following the link through sub/f fails.
           fs::permissions(d / "sub", fs::perms::owner_read | fs::perms::owner_write);
         },
         FileReadStatus::kUnreadable, ""},
        {"a readable file, to show the case really ran",
         [](const fs::path& d) { WriteFile(d, "f", "open"); }, FileReadStatus::kRead, "open"},
    };
    // The last row expects kRead, so a run where it passes shows the two kUnreadable results came
    // from the permission bits and not from an unreadable folder.
    for (const Row& r : rows) {
      Check(r);
    }
  });
}

}  // namespace
}  // namespace qevra::core
