// tests/formats/file_kinds_test.cc
#include "formats/file_kinds.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace qevra::formats {
namespace {

TEST(FindFileKindTest, ComparesEachSuffixInAnyCase) {
  constexpr struct {
    std::u16string_view suffix;
    std::u16string_view want;  // the row's suffix, or empty for none
  } kCases[] = {
      {u".txt", u".txt"}, {u".TXT", u".txt"}, {u".csv", u".csv"}, {u".Docx", u".docx"},
      {u".doc", u""},     {u"", u""},         {u".txt ", u""},    {u"txt", u""},
      {u".ｔｘｔ", u""},  // full-width letters are not the suffix
  };
  for (const auto& c : kCases) {
    const FileKindRow* row = FindFileKind(c.suffix);
    const std::u16string_view got = row == nullptr ? std::u16string_view() : row->suffix;
    EXPECT_EQ(std::u16string(got), std::u16string(c.want))
        << std::string(c.suffix.begin(), c.suffix.end());
  }
}

TEST(FileKindsTest, EveryRowIsWhole) {
  for (const FileKindRow& row : FileKinds()) {
    EXPECT_EQ(FindFileKind(row.suffix), &row);
    EXPECT_EQ(row.pattern, u"*" + std::u16string(row.suffix));
    EXPECT_NE(row.menu_label.find(row.suffix), std::u16string_view::npos);
    EXPECT_FALSE(row.tool_label.empty());
    EXPECT_TRUE(row.read_input && row.read_an_file && row.read_an_bytes && row.write);
  }
}

// What the self-check and decryption rely on: a file a row writes with other texts in
// its units' places reads back with those texts at the same places.
TEST(FileKindsTest, WrittenTextsReadBackInTheirPlaces) {
  for (const FileKindRow& row : FileKinds()) {
    SCOPED_TRACE(std::string(row.suffix.begin(), row.suffix.end()));
    // A shape of the kind, made by reading a file the row wrote from a shape of one unit
    // per row: the writer needs the reader's layout, and the reader's is the true one.
    FileUnits seed{.rows = 1, .columns = 1, .units = {{.text = u"0"}}};
    if (row.suffix == u".csv") {
      seed = *row.read_an_bytes("\"12\",,\"3\"\r\n\"4\"\r\n");
    } else if (row.suffix == u".docx") {
      const std::vector<std::u16string> paragraphs = {u"1", u"", u"23"};
      seed = *row.read_an_bytes(
          *row.write({.rows = 3, .columns = 1, .units = {{.row = 0}, {.row = 1}, {.row = 2}}},
                     paragraphs, Output::kEncrypted));
    }
    std::vector<std::u16string> texts;
    for (std::size_t i = 0; i < seed.units.size(); ++i) {
      texts.push_back(std::u16string(i + 1, u'7'));
    }
    const std::optional<std::string> bytes = row.write(seed, texts, Output::kEncrypted);
    ASSERT_TRUE(bytes);
    const std::optional<FileUnits> back = row.read_an_bytes(*bytes);
    ASSERT_TRUE(back);
    FileUnits want = seed;
    for (std::size_t i = 0; i < want.units.size(); ++i) {
      want.units[i].text = texts[i];
    }
    EXPECT_TRUE(SameUnits(*back, want));
  }
}

}  // namespace
}  // namespace qevra::formats
