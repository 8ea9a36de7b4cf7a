// tests/formats/file_kinds_test.cc
//
// The table of kinds: suffixes in any case, every row whole, and each kind's written
// texts read back at their places.
#include "formats/file_kinds.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/kind_samples.h"
#include "tests/support/temp_dir.h"

namespace qevra::formats {
namespace {

using qevra::testing::ReadAsAnFile;
using qevra::testing::SampleOf;
using qevra::testing::SuffixOf;
using qevra::testing::WrittenBy;
using testing_support::TempDir;
using testing_support::WriteFile;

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
    EXPECT_TRUE(row.read_input && row.read_an_file && row.write);
  }
}

// What the self-check and decryption rely on: a file a row writes with other texts in
// its units' places reads back with those texts at the same places. The shape is the
// one the row's reader finds in the row's sample, as the encryption job has it.
TEST(FileKindsTest, WrittenTextsReadBackInTheirPlaces) {
  constexpr Encoding kOrder[] = {Encoding::kUtf8, Encoding::kShiftJis, Encoding::kCp932};
  for (const FileKindRow& row : FileKinds()) {
    SCOPED_TRACE(SuffixOf(row));
    const qevra::testing::KindSample* sample = SampleOf(row);
    if (sample == nullptr) {
      continue;
    }
    const TempDir dir;
    const Result<FileUnits> seed =
        row.read_input(WriteFile(dir, "in" + SuffixOf(row), sample->bytes),
                       {.text_order = kOrder, .character_limit = 2000});
    ASSERT_EQ(OutcomeName(seed.outcome), OutcomeName(Outcome::kDone));
    std::vector<std::u16string> seed_texts;
    for (const PlacedUnit& unit : seed.value.units) {
      seed_texts.push_back(unit.text);
    }
    EXPECT_EQ(seed_texts, sample->texts) << "the sample's texts, as the reader finds them";

    std::vector<std::u16string> texts;
    for (std::size_t i = 0; i < seed.value.units.size(); ++i) {
      texts.push_back(std::u16string(i + 1, u'7'));
    }
    const std::optional<std::string> bytes = WrittenBy(row, seed.value, texts, Output::kEncrypted);
    ASSERT_TRUE(bytes);
    const std::optional<FileUnits> back = ReadAsAnFile(row, *bytes);
    ASSERT_TRUE(back);
    FileUnits want = seed.value;
    for (std::size_t i = 0; i < want.units.size(); ++i) {
      want.units[i].text = texts[i];
    }
    EXPECT_TRUE(SameUnits(*back, want));
  }
}

}  // namespace
}  // namespace qevra::formats
