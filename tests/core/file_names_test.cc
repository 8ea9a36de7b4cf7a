// tests/core/file_names_test.cc
//
// The names Windows would not take as they are.
#include "core/file_names.h"

#include <gtest/gtest.h>

namespace qevra::core {
namespace {

// A name counts as a device when the part before its first dot, with blanks before that dot
// dropped, matches CON, NUL, PRN, AUX, COM1-9 or LPT1-9 in any case. COM0, COM10, XCON and CONSOLE
// do not match. Device names, trailing dots or blanks, and characters such as ':', '?' or a tab
// all make a name not plain.
TEST(FileNamesTest, KnowsWhatWindowsTakesAsAFileName) {
  constexpr struct {
    const char16_t* name;
    bool device;
    bool plain;
  } kCases[] = {
      {u"report.txt", false, true},   {u"CON", true, false},
      {u"con.txt", true, false},      {u"Nul.tar.gz", true, false},
      {u"PRN", true, false},          {u"aux.csv", true, false},
      {u"COM1", true, false},         {u"lpt9.docx", true, false},
      {u"COM1 .txt", true, false},  // spaces before the dot are dropped
      {u"COM0", false, true},         {u"COM10", false, true},
      {u"LPT", false, true},          {u"CONSOLE.txt", false, true},
      {u"XCON", false, true},         {u"an_CON_2024-01-02_03-04-05.txt", false, true},
      {u"report.txt.", false, false}, {u"report.txt ", false, false},
      {u"...", false, false},         {u"a:b.txt", false, false},  // a stream inside the file a
      {u"a?.txt", false, false},      {u"tab\t.txt", false, false},
      {u"メモ.txt", false, true},     {u".qevra-1-2.tmp", false, true},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(IsWindowsDeviceName(c.name), c.device) << testing::PrintToString(c.name);
    EXPECT_EQ(IsPlainWindowsFileName(c.name), c.plain) << testing::PrintToString(c.name);
  }
  // An empty name is never plain.
  EXPECT_FALSE(IsPlainWindowsFileName(u""));
  // These calls check single characters, not whole names: a reserved name and blanks pass here,
  // although as whole names they would be refused, while '|' fails.
  EXPECT_TRUE(CanBePartOfWindowsFileName(u"CON"));
  EXPECT_TRUE(CanBePartOfWindowsFileName(u"   "));
  EXPECT_FALSE(CanBePartOfWindowsFileName(u"a|b"));
}

}  // namespace
}  // namespace qevra::core
