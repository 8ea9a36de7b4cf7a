// tests/core/user_folder_windows_test.cc
//
// The installed program's own folder under %APPDATA%, made on the first start, the
// shipped data refreshed on every start, and the user's key file never touched.
#include <windows.h>

#include <gtest/gtest.h>

#include "core/user_folder.h"
#include "tests/support/temp_dir.h"

namespace qevra::core {
namespace {

namespace fs = std::filesystem;
using testing_support::FileNames;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// Sets APPDATA and restores it, and the working folder, when it goes.
class ScopedAppData {
 public:
  // The working folder is saved as well as APPDATA, because EnterUserFolder moves the process into
  // the user folder. Without restoring it, later tests would run inside a temporary folder.
  explicit ScopedAppData(const fs::path& folder) : old_folder_(fs::current_path()) {
    wchar_t old[32768];
    const DWORD length = GetEnvironmentVariableW(L"APPDATA", old, 32768);
    // GetEnvironmentVariableW returns 0 for an unset variable. It returns the needed size when the
    // value does not fit the buffer, so only a length from 1 to 32767 counts as a saved value.
    had_ = length > 0 && length < 32768;
    if (had_) {
      old_.assign(old, length);
    }
    SetEnvironmentVariableW(L"APPDATA", folder.c_str());
  }
  ScopedAppData(const ScopedAppData&) = delete;
  ScopedAppData& operator=(const ScopedAppData&) = delete;
  ~ScopedAppData() {
    // Passing nullptr removes the variable, so an APPDATA that was unset before the test is unset
    // again.
    SetEnvironmentVariableW(L"APPDATA", had_ ? old_.c_str() : nullptr);
    fs::current_path(old_folder_);
  }

 private:
  fs::path old_folder_;
  std::wstring old_;
  bool had_ = false;
};

// A program folder as the installer leaves it.
void Install(const fs::path& program, const std::string& readme) {
  fs::create_directories(program / "conf");
  // kInstalledMarker in the program folder is what marks a copy as installed. The unpacked-copy
  // test removes it and gets kHere.
  WriteFile(program, kInstalledMarker, "");
  WriteFile(program / "conf", "favicon.ico", "icon");
  WriteFile(program / "conf", "readme.txt", readme);
  WriteFile(program / "conf", "texteditor.txt", "notes");
}

TEST(UserFolderWindowsTest, AnInstalledCopyWorksInTheUsersOwnFolder) {
  const TempDir program;
  const TempDir app_data;
  // The guard is declared after both TempDirs, so it is destroyed first. The working folder leaves
  // app_data before the temporary folders are deleted.
  const ScopedAppData scoped(app_data);
  Install(program, "first");

  ASSERT_EQ(EnterUserFolder(program), UserFolder::kEntered);
  const fs::path folder = app_data.path() / "Qevra";
  EXPECT_TRUE(fs::equivalent(fs::current_path(), folder));
  EXPECT_EQ(FileNames(folder / "conf"),
            (std::vector<std::string>{"favicon.ico", "readme.txt", "texteditor.txt"}));
  EXPECT_EQ(ReadFile(folder / "conf" / "readme.txt"), "first");

  // The user's files stay as they are; an update's data replaces the older copies.
  WriteFile(folder / "conf", "tt.hed", "20240102030405");
  WriteFile(folder / "conf", "dpath.hed", "C:\\data");
  Install(program, "updated");
  ASSERT_EQ(EnterUserFolder(program), UserFolder::kEntered);
  EXPECT_EQ(ReadFile(folder / "conf" / "readme.txt"), "updated");
  EXPECT_EQ(ReadFile(folder / "conf" / "tt.hed"), "20240102030405");
  EXPECT_EQ(ReadFile(folder / "conf" / "dpath.hed"), "C:\\data");
  // Copying goes one way only: the user's key file never reaches the program folder.
  EXPECT_FALSE(fs::exists(program.path() / "conf" / "tt.hed"));
}

TEST(UserFolderWindowsTest, AnUnpackedCopyStaysInItsWorkingFolder) {
  const TempDir program;
  const TempDir app_data;
  const ScopedAppData scoped(app_data);
  Install(program, "text");
  // Without the marker, the same folder counts as an unpacked copy.
  fs::remove(program.path() / kInstalledMarker);
  const fs::path before = fs::current_path();
  EXPECT_EQ(EnterUserFolder(program), UserFolder::kHere);
  EXPECT_EQ(fs::current_path(), before);
  // kHere leaves the working folder as it was and creates nothing under APPDATA.
  EXPECT_TRUE(FileNames(app_data).empty());
}

TEST(UserFolderWindowsTest, AFolderThatCannotBeMadeIsReported) {
  const TempDir program;
  const TempDir app_data;
  // A plain file named Qevra stands where the user folder would go, so the folder cannot be made.
  WriteFile(app_data, "Qevra", "a file where the folder should be");
  const ScopedAppData scoped(app_data);
  Install(program, "text");
  const fs::path before = fs::current_path();
  EXPECT_EQ(EnterUserFolder(program), UserFolder::kFailed);
  EXPECT_EQ(fs::current_path(), before);
  // Failing neither moves the working folder nor touches the file that is in the way.
  EXPECT_EQ(ReadFile(app_data.path() / "Qevra"), "a file where the folder should be");
}

}  // namespace
}  // namespace qevra::core
