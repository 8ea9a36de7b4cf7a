// tests/core/file_bytes_windows_test.cc
//
// Reading on Windows: a file that another program holds open without sharing it, and
// names that Windows would open as a device or as another file.
#include <windows.h>

#include <gtest/gtest.h>

#include "core/atomic_file.h"
#include "core/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace qevra::core {
namespace {

namespace fs = std::filesystem;
using testing_support::FileNames;
using testing_support::TempDir;
using testing_support::WriteFile;

// Opens `path` as Excel opens a workbook: for reading and writing, shared with no one.
class HeldOpen {
 public:
  explicit HeldOpen(const fs::path& path)
      : handle_(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  HeldOpen(const HeldOpen&) = delete;
  HeldOpen& operator=(const HeldOpen&) = delete;
  ~HeldOpen() {
    if (handle_ != INVALID_HANDLE_VALUE) {
      CloseHandle(handle_);
    }
  }
  bool held() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

TEST(FileBytesWindowsTest, AFileHeldOpenWithoutSharingIsUnreadable) {
  const TempDir dir;
  const fs::path path = WriteFile(dir, "book.csv", "a,b\r\n");
  {
    const HeldOpen other_program(path);
    ASSERT_TRUE(other_program.held());
    EXPECT_EQ(ReadRegularFile(path).status, FileReadStatus::kUnreadable);
    EXPECT_FALSE(CopyFileAtomically(path, dir.path() / "copy.csv"));
    EXPECT_EQ(FileNames(dir), std::vector<std::string>{"book.csv"});
  }
  // Once the other program lets go, the same file reads.
  EXPECT_EQ(ReadRegularFile(path).bytes, "a,b\r\n");
}

// Beside each name lies a real file that Windows would open instead, or a device.
TEST(FileBytesWindowsTest, DeviceNamesAndNamesWindowsWouldChangeAreNeverOpened) {
  const TempDir dir;
  WriteFile(dir, "report.txt", "the real file");
  for (const char* name : {"CON", "nul", "NUL.txt", "com1.csv", "LPT9.docx", "aux", "PRN.txt",
                           "report.txt.", "report.txt "}) {
    const FileRead read = ReadRegularFile(dir.path() / name);
    EXPECT_EQ(read.status, FileReadStatus::kUnreadable) << name;
    EXPECT_TRUE(read.bytes.empty()) << name;
    EXPECT_FALSE(CopyFileAtomically(dir.path() / name, dir.path() / "copy")) << name;
  }
  EXPECT_EQ(FileNames(dir), std::vector<std::string>{"report.txt"});
  EXPECT_EQ(ReadRegularFile(dir.path() / "report.txt").bytes, "the real file");
}

}  // namespace
}  // namespace qevra::core
