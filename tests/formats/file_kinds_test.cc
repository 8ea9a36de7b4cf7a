// tests/formats/file_kinds_test.cc
//
// The table of kinds: suffixes in any case, every row whole, and each kind's written
// texts read back at their places.
#include "formats/file_kinds.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "formats/open_xml_package.h"
#include "tests/support/temp_dir.h"

namespace qevra::formats {
namespace {

// What `row` writes, collected from its output.
std::optional<std::string> Written(const FileKindRow& row, const FileUnits& shape,
                                   std::vector<std::u16string> texts, Output output) {
  std::string bytes;
  if (!row.write(shape, std::move(texts), output, [&bytes](std::string_view piece) {
        bytes += piece;
        return true;
      }))
    return std::nullopt;
  return bytes;
}

// `bytes` read as an an_ file of `row`'s kind.
std::optional<FileUnits> ReadBack(const FileKindRow& row, std::string_view bytes) {
  const testing_support::TempDir dir;
  Result<FileUnits> read =
      row.read_an_file(testing_support::WriteFile(
                           dir, "an" + std::string(row.suffix.begin(), row.suffix.end()), bytes),
                       {});
  if (!read.ok())
    return std::nullopt;
  return std::move(read.value);
}

// A workbook of two sheets with text cells at A1 and C2, and B1 on the second.
std::string SmallWorkbook() {
  const std::string main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
  const std::string types = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  const auto rels = [](const std::string& inner) {
    return "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
           "relationships\">" +
           inner + "</Relationships>";
  };
  const auto text = [](const char* ref) {
    return std::string("<c r=\"") + ref + "\" t=\"inlineStr\"><is><t>x</t></is></c>";
  };
  return *open_xml::ZipInMemory({
      {"_rels/.rels", rels("<Relationship Id=\"r\" Type=\"" + types +
                           "officeDocument\" Target=\"xl/workbook.xml\"/>")},
      {"xl/workbook.xml", "<workbook xmlns=\"" + main + "\" xmlns:r=\"" +
                              types.substr(0, types.size() - 1) +
                              "\"><sheets><sheet name=\"a\" sheetId=\"1\" r:id=\"s1\"/>"
                              "<sheet name=\"b\" sheetId=\"2\" r:id=\"s2\"/></sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels", rels("<Relationship Id=\"s1\" Type=\"" + types +
                                          "worksheet\" Target=\"one.xml\"/>"
                                          "<Relationship Id=\"s2\" Type=\"" +
                                          types + "worksheet\" Target=\"two.xml\"/>")},
      {"xl/one.xml", "<worksheet xmlns=\"" + main + "\"><sheetData><row r=\"1\">" + text("A1") +
                         "<c r=\"B1\"><v>5</v></c></row><row r=\"2\">" + text("C2") +
                         "</row></sheetData></worksheet>"},
      {"xl/two.xml", "<worksheet xmlns=\"" + main + "\"><sheetData><row r=\"1\">" + text("B1") +
                         "</row></sheetData></worksheet>"},
  });
}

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
// its units' places reads back with those texts at the same places.
TEST(FileKindsTest, WrittenTextsReadBackInTheirPlaces) {
  for (const FileKindRow& row : FileKinds()) {
    SCOPED_TRACE(std::string(row.suffix.begin(), row.suffix.end()));
    // A shape of the kind, made by reading a file the row wrote from a shape of one unit
    // per row: the writer needs the reader's layout, and the reader's is the true one.
    FileUnits seed{.rows = 1, .columns = 1, .units = {{.text = u"0"}}};
    if (row.suffix == u".csv") {
      seed = *ReadBack(row, "\"12\",,\"3\"\r\n\"4\"\r\n");
    } else if (row.suffix == u".docx") {
      const std::vector<std::u16string> paragraphs = {u"1", u"", u"23"};
      seed = *ReadBack(
          row,
          *Written(row, {.rows = 3, .columns = 1, .units = {{.row = 0}, {.row = 1}, {.row = 2}}},
                   paragraphs, Output::kEncrypted));
    } else if (row.suffix == u".xlsx") {
      seed = *ReadBack(row, SmallWorkbook());
      ASSERT_EQ(seed.units.size(), 3u);
      EXPECT_NE(seed.units[0].row, seed.units[2].row) << "sheets keep their cells apart";
      EXPECT_EQ(seed.unencrypted, 1u);
    }
    std::vector<std::u16string> texts;
    for (std::size_t i = 0; i < seed.units.size(); ++i) {
      texts.push_back(std::u16string(i + 1, u'7'));
    }
    const std::optional<std::string> bytes = Written(row, seed, texts, Output::kEncrypted);
    ASSERT_TRUE(bytes);
    const std::optional<FileUnits> back = ReadBack(row, *bytes);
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
