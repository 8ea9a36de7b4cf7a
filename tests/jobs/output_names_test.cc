// tests/jobs/output_names_test.cc
//
// The output names, the base-name rule, and typed names that would leave the folder.
#include "jobs/output_names.h"

#include <gtest/gtest.h>

namespace qevra::jobs {
namespace {

namespace fs = std::filesystem;
using std::string_view_literals::operator""sv;

TEST(SplitPathTest, FindsFolderStemAndSuffix) {
  constexpr struct {
    const char* rule;
    const char* path;
    const char* folder;
    std::u16string_view stem;
    std::u16string_view suffix;
  } kCases[] = {
      {"usual name", "dir/report.docx", "dir", u"report", u".docx"},
      {"last suffix only", "a.tar.gz", "", u"a.tar", u".gz"},
      {"a leading dot begins no suffix", "dir/.profile", "dir", u".profile", u""},
      {"a trailing dot begins no suffix", "name.", "", u"name.", u""},
      {"no dot", "/x/README", "/x", u"README", u""},
      {"Japanese", "フォルダ/報告書.txt", "フォルダ", u"報告書", u".txt"},
  };
  for (const auto& c : kCases) {
    const PathParts parts = SplitPath(fs::u8path(c.path));
    EXPECT_EQ(parts.folder, fs::u8path(c.folder)) << c.rule;
    EXPECT_EQ(parts.stem, c.stem) << c.rule;
    EXPECT_EQ(parts.suffix, c.suffix) << c.rule;
  }
}

TEST(OutputNamesTest, BuildsEveryNameFromItsParts) {
  const PathParts input = SplitPath("dir/report.docx");
  const std::string stamp = "2024-01-02_03-04-05";
  EXPECT_EQ(EncryptedName(input, stamp), fs::path("dir/an_report_2024-01-02_03-04-05.docx"));
  EXPECT_EQ(SourceCopyName(input, stamp), fs::path("dir/ge_report_2024-01-02_03-04-05.docx"));
  const PathParts an_file = SplitPath("dir/an_report_2023-12-31_23-59-59.docx");
  EXPECT_EQ(DecryptedName(an_file, u"report_", stamp),
            fs::path("dir/fu_report_2024-01-02_03-04-05.docx"));
  EXPECT_EQ(TextEntryEncryptedName("work", u"  ", stamp),
            fs::path("work/an_  _2024-01-02_03-04-05.txt"));
  EXPECT_EQ(TextEntrySourceCopyName("work", u"メモ", stamp),
            fs::u8path("work/ge_メモ_2024-01-02_03-04-05.txt"));
}

TEST(BaseNameTest, FindsTheShortestEarliestMatch) {
  constexpr struct {
    const char* rule;
    std::u16string_view stem;
    std::u16string_view base;
  } kCases[] = {
      {"usual name", u"an_report_2024-05-06_07-08-09", u"report_"},
      {"shortest match wins", u"an_x_1234-56_y_2024-05-06_07-08-09", u"x_"},
      {"found anywhere", u"ban_x_2024-05-06_07-08-09", u"x_"},
      {"earliest start wins", u"an_a_an_b_2024-05-06_07-08-09", u"a_an_b_"},
      {"year and month suffice", u"an_x_2024-05", u"x_"},
      {"full-width digits", u"an_報告書_２０２４-０５-06_07-08-09", u"報告書_"},
      {"other decimal digits", u"an_x_\u0661\u0662\u0663\u0664-\u0665\u0666", u"x_"},
      {"underscores inside the name", u"an_a_b_c_2024-05-06_07-08-09", u"a_b_c_"},
      {"an astral character in the name", u"an_\U00020BB7田_2024-05-06_07-08-09", u"\U00020BB7田_"},
      {"a line feed before a later start", u"an_\nan_y_2024-05", u"y_"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(BaseName(c.stem), std::optional<std::u16string>(c.base)) << c.rule;
  }
}

TEST(BaseNameTest, RefusesStemsThatAreNotAnFiles) {
  constexpr struct {
    const char* rule;
    std::u16string_view stem;
  } kCases[] = {
      {"no an_", u"report_2024-05-06_07-08-09"},
      {"upper-case AN_", u"AN_report_2024-05-06_07-08-09"},
      {"nothing between an_ and the stamp", u"an__2024-05-06_07-08-09"},
      {"three-digit year", u"an_x_202-05-06"},
      {"one-digit month", u"an_x_2024-5"},
      {"a line feed inside the name", u"an_x\ny_2024-05"},
      {"letters for digits", u"an_x_abcd-ef"},
      {"empty", u""},
      {"only the prefix", u"an_"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(BaseName(c.stem), std::nullopt) << c.rule;
  }
}

TEST(IsUsableTypedNameTest, RefusesNamesThatLeaveTheFolder) {
  EXPECT_TRUE(IsUsableTypedName(u"メモ"));
  EXPECT_TRUE(IsUsableTypedName(u"   "));
  EXPECT_TRUE(IsUsableTypedName(u"a.b"));
  EXPECT_TRUE(IsUsableTypedName(u"..."));
  EXPECT_FALSE(IsUsableTypedName(u"."));
  EXPECT_FALSE(IsUsableTypedName(u".."));
  EXPECT_FALSE(IsUsableTypedName(u"../x"));
  EXPECT_FALSE(IsUsableTypedName(u"a/b"));
  EXPECT_FALSE(IsUsableTypedName(u"a\\b"));
  EXPECT_FALSE(IsUsableTypedName(u"a\0b"sv));
}

}  // namespace
}  // namespace qevra::jobs
