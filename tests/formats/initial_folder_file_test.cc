// tests/formats/initial_folder_file_test.cc
//
// conf/dpath.hed read back as written, and never written through a folder of its name.
#include "formats/initial_folder_file.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace qevra::formats {
namespace {

using testing_support::TempDir;
using testing_support::WriteFile;

// Stores a folder with WriteInitialFolder and reads it back with ReadInitialFolder. A path with
// non-ASCII letters must come back unchanged. An empty string must read back as empty, not as
// nothing stored. When the file is written by hand with several lines, only the first line is
// returned.
TEST(InitialFolderFileTest, WhatIsStoredIsReadBackAsItsFirstLine) {
  const TempDir conf;
  EXPECT_EQ(ReadInitialFolder(conf.path()), std::nullopt);  // none stored yet

  for (const std::u16string_view folder : {u"/home/利用者/書類", u""}) {
    ASSERT_TRUE(WriteInitialFolder(conf.path(), folder));
    EXPECT_EQ(ReadInitialFolder(conf.path()), std::u16string(folder));
  }
  WriteFile(conf, "dpath.hed", "/first\n/second");
  EXPECT_EQ(ReadInitialFolder(conf.path()), u"/first");
}

TEST(InitialFolderFileTest, NothingIsWrittenThroughAFolderOfItsName) {
  const TempDir conf;
  // A folder sits at the file's own path, so the write must fail. The folder must still be there
  // afterwards, and reading must report nothing stored.
  std::filesystem::create_directory(InitialFolderPath(conf.path()));
  EXPECT_FALSE(WriteInitialFolder(conf.path(), u"/x"));
  EXPECT_EQ(ReadInitialFolder(conf.path()), std::nullopt);
  EXPECT_TRUE(std::filesystem::is_directory(InitialFolderPath(conf.path())));
}

}  // namespace
}  // namespace qevra::formats
