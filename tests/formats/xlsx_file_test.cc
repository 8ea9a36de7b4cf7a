// tests/formats/xlsx_file_test.cc
//
// The Excel reader and writer. The workbooks read here are zipped by the tests from XML
// written out below, so each case shows the rule it is about.
#include "formats/xlsx_file.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "formats/open_xml_package.h"
#include "tests/formats/xlsx_shapes.h"
#include "tests/support/temp_dir.h"
#include "tests/support/workbook_builder.h"
#include "tests/support/zip_builder.h"

namespace qevra::formats {
namespace {

using testing_support::TempDir;
using testing_support::WriteFile;
using Texts = std::vector<std::u16string>;
using namespace testing_support::workbooks;

// Excel's longest sheet name: 31 characters (UTF-16 code units), most of them three bytes
// in UTF-8.
constexpr char kLongestSheetName[] = "2024第三四半期の売上と経費の見込みと実績の比較表（全社版）";

// The rows that carry attributes and the cells of each sheet, as a pass over a workbook's
// sheets gives them.
struct SheetCells {
  std::vector<XlsxRow> rows;
  std::vector<XlsxCell> cells;
};

class Listener final : public xlsx::CellSink {
 public:
  std::vector<SheetCells> sheets;

  bool BeginSheet(std::size_t) override {
    sheets.emplace_back();
    return true;
  }
  bool EndSheet() override { return true; }
  bool Row(std::uint32_t row, const XlsxAttributes& attributes) override {
    if (!attributes.empty())
      sheets.back().rows.push_back({.row = row, .attributes = attributes});
    return true;
  }
  bool EndRow() override { return true; }
  bool Cell(const XlsxCell& cell, std::u16string&&) override {
    sheets.back().cells.push_back(cell);
    return true;
  }
};

// The workbook `book` writes with its own texts, read back, and the cells of its sheets.
struct Written {
  XlsxRead read;
  std::vector<SheetCells> sheets;
};
Written WrittenAgain(const XlsxWorkbook& book) {
  Written written;
  const std::optional<std::string> bytes = BuildXlsx(book, book.texts, false);
  EXPECT_TRUE(bytes.has_value());
  written.read = ReadXlsxFromBytes(bytes.value_or(""));
  EXPECT_EQ(written.read.outcome, Outcome::kDone);
  Listener listener;
  EXPECT_TRUE(xlsx::PassOverCells(written.read.value, listener));
  written.sheets = std::move(listener.sheets);
  return written;
}

const XlsxCell* CellAt(const Written& book, std::size_t sheet, std::uint32_t row,
                       std::uint32_t column) {
  if (sheet >= book.sheets.size())
    return nullptr;
  for (const XlsxCell& cell : book.sheets[sheet].cells) {
    if (cell.row == row && cell.column == column)
      return &cell;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// Which cells are text, and what their text is.

// The members of shared formulas (t="shared" with an si and no ref) whose group has no
// master formula on their sheet: Excel calls such a workbook damaged.
std::vector<std::string> MembersWithoutAMaster(const Written& book) {
  const auto attribute = [](const XlsxCell& cell, std::string_view name) {
    for (const XlsxAttribute& a : cell.formula_attributes) {
      if (a.name == name)
        return a.value;
    }
    return std::string();
  };
  std::vector<std::string> orphans;
  for (std::size_t s = 0; s < book.sheets.size(); ++s) {
    const SheetCells& sheet = book.sheets[s];
    std::set<std::string> masters;
    for (const XlsxCell& cell : sheet.cells) {
      if (cell.kind == XlsxCellKind::kFormula && attribute(cell, "t") == "shared" &&
          !attribute(cell, "ref").empty())
        masters.insert(attribute(cell, "si"));
    }
    for (const XlsxCell& cell : sheet.cells) {
      if (cell.kind == XlsxCellKind::kFormula && attribute(cell, "t") == "shared" &&
          attribute(cell, "ref").empty() && !masters.contains(attribute(cell, "si")))
        orphans.push_back(std::to_string(s + 1) + " row " + std::to_string(cell.row) + " column " +
                          std::to_string(cell.column));
    }
  }
  return orphans;
}

TEST(XlsxReadTest, TextCellsInSheetRowAndColumnOrder) {
  const std::string furigana_and_runs =
      "<si><t>山田</t><rPh sb=\"0\" eb=\"2\"><t>ヤマダ</t></rPh><phoneticPr fontId=\"1\"/></si>"
      "<si><r><rPr><b/></rPr><t xml:space=\"preserve\">〒100</t></r><r><t>-0005 </t></r>"
      "<rPh sb=\"0\" eb=\"1\"><t>ユウビン</t></rPh></si>"
      "<si><t>a_x000D_b_x005F_x0041_ _x00e9_</t></si>"
      "<si><t/></si>";
  const struct {
    const char* rule;
    Book book;
    Texts texts;
    std::size_t value_cells;
  } kCases[] = {
      {"shared strings: furigana is not text, rich runs join, escapes decode",
       {.sheets = {"<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
                   "<c r=\"C1\" t=\"s\"><v>2</v></c><c r=\"D1\" t=\"s\"><v>3</v></c></row>"},
        .shared = furigana_and_runs},
       {u"山田", u"〒100-0005 ", u"a\rb_x0041_ é", u""},
       0},
      {"inline strings with runs and furigana, a str value without formula; others left",
       {.sheets = {"<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><r><t>in</t></r><r><t>line</t>"
                   "</r><rPh><t>よみ</t></rPh></is></c><c r=\"B2\" t=\"str\"><v>plain\tstr</v></c>"
                   "<c r=\"C2\"><v>42</v></c><c r=\"D2\" t=\"b\"><v>1</v></c>"
                   "<c r=\"E2\" t=\"e\"><v>#DIV/0!</v></c><c r=\"F2\" t=\"d\">"
                   "<v>2024-04-01T00:00:00</v></c><c r=\"G2\" t=\"inlineStr\"/></row>"}},
       {u"inline", u"plain\tstr", u""},
       4},
      {"sheets in order, a hidden and a very hidden one included",
       {.sheets = {"<row r=\"1\"><c r=\"B1\" t=\"inlineStr\"><is><t>one</t></is></c></row>",
                   "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>two</t></is></c></row>",
                   "<row r=\"5\"><c r=\"A5\" t=\"inlineStr\"><is><t>three</t></is></c></row>"},
        .states = {"", "hidden", "veryHidden"}},
       {u"one", u"two", u"three"},
       0},
      {"formulas: text results dropped, array results are not text, cells beside them are",
       {.sheets =
            {"<row r=\"1\"><c r=\"A1\" t=\"str\"><f>B1&amp;\"様\"</f><v>山田様</v></c>"
             "<c r=\"B1\"><f>1+2</f><v>3</v></c></row>"
             "<row r=\"2\"><c r=\"E2\" t=\"str\"><f t=\"array\" ref=\"E2:F3\">UPPER(A2:B3)</f>"
             "<v>ABC</v></c><c r=\"F2\" t=\"str\"><v>X</v></c><c r=\"G2\" t=\"str\"><v>beside</v>"
             "</c></row><row r=\"3\"><c r=\"E3\" t=\"str\"><v>DEF</v></c>"
             "<c r=\"F3\" t=\"str\"><v>Y</v></c></row>"
             "<row r=\"4\"><c r=\"E4\" t=\"str\"><v>below</v></c></row>"}},
       {u"beside", u"below"},
       3},
      {"a formula naming a table keeps its last result: a text is a text cell",
       {.sheets = {"<row r=\"1\"><c r=\"A1\" t=\"str\"><f t=\"shared\" ref=\"A1:A2\" si=\"0\">"
                   "Table1[名前]</f><v>frozen</v></c><c r=\"B1\"><f>\"[literal]\"&amp;1</f>"
                   "<v>7</v></c></row><row r=\"2\"><c r=\"A2\"><f t=\"shared\" si=\"0\"/>"
                   "<v>12</v></c></row>"}},
       {u"frozen"},
       2},
      {"merged ranges: a covered cell's value still counts",
       {.sheets =
            {"<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>top</t></is></c>"
             "<c r=\"B1\" t=\"inlineStr\"><is><t>covered</t></is></c><c r=\"C1\" s=\"2\"/></row>"},
        .sheet_extra = "<mergeCells count=\"1\"><mergeCell ref=\"A1:C1\"/></mergeCells>"},
       {u"top", u"covered"},
       0},
      {"rows and cells without r follow the one before",
       {.sheets = {"<row><c t=\"inlineStr\"><is><t>A1</t></is></c><c r=\"C1\" t=\"inlineStr\">"
                   "<is><t>C1</t></is></c><c t=\"inlineStr\"><is><t>D1</t></is></c></row>"
                   "<row><c t=\"inlineStr\"><is><t>A2</t></is></c></row>"}},
       {u"A1", u"C1", u"D1", u"A2"},
       0},
      {"the last cell of the grid",
       {.sheets = {"<row r=\"1048576\"><c r=\"XFD1048576\" t=\"inlineStr\"><is><t>last</t>"
                   "</is></c></row>"}},
       {u"last"},
       0},
      {"Strict namespaces and relationship types",
       {.sheets = {"<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"d\">"
                   "<v>2024-04-01</v></c></row>"},
        .shared = "<si><t>厳格</t></si>",
        .strict = true},
       {u"厳格"},
       1},
  };
  for (const auto& c : kCases) {
    const XlsxRead read = ReadXlsxFromBytes(Bytes(c.book));
    ASSERT_EQ(read.outcome, Outcome::kDone) << c.rule;
    EXPECT_EQ(read.value.texts, c.texts) << c.rule;
    EXPECT_EQ(read.value.ValueCells(), c.value_cells) << c.rule;
    EXPECT_EQ(MembersWithoutAMaster(WrittenAgain(read.value)), std::vector<std::string>{})
        << c.rule;
  }
}

TEST(XlsxReadTest, TheWorkbookIsFoundThroughItsRelationships) {
  std::vector<testing_support::ZipEntry> parts = {
      {"_rels/.rels",
       Rels({Rel("r1", std::string(kTypes) + "officeDocument", "/book/Main%20Book.xml")})},
      {"book/Main Book.xml", "<workbook xmlns=\"" + std::string(kMain) + "\" xmlns:r=\"" +
                                 std::string(kRelNs) +
                                 "\"><sheets><sheet name=\"表\" sheetId=\"1\" r:id=\"a\"/>"
                                 "</sheets></workbook>"},
      {"book/_rels/Main Book.xml.rels",
       Rels({Rel("a", std::string(kTypes) + "worksheet", "../data/s.xml")})},
      {"data/s.xml", SheetXml(kMain,
                              "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>real</t></is>"
                              "</c></row>",
                              "")},
      {"xl/workbook.xml", "<workbook xmlns=\"" + std::string(kMain) + "\"><sheets/></workbook>"},
  };
  const XlsxRead read = ReadXlsxFromBytes(Zip(parts));
  ASSERT_EQ(read.outcome, Outcome::kDone);
  EXPECT_EQ(read.value.texts, Texts{u"real"});
  EXPECT_EQ(read.value.sheets.at(0).name, "表");
}

// ---------------------------------------------------------------------------
// Refusals.

TEST(XlsxReadTest, BrokenAndHostileWorkbooksAreRefused) {
  const auto one_sheet = [](std::string data) { return Book{.sheets = {std::move(data)}}; };
  const auto cell = [](std::string_view ref) {
    return "<row r=\"1\"><c r=\"" + std::string(ref) + "\"><v>1</v></c></row>";
  };
  const std::string shared = "<si><t>x</t></si>";
  Book too_many_sheets;
  for (std::size_t i = 0; i <= kMaxXlsxSheets; ++i)
    too_many_sheets.sheets.push_back("");
  std::string merges = "<mergeCells>";
  for (std::size_t r = 1; r <= kMaxXlsxStoredRanges + 1; ++r)
    merges += "<mergeCell ref=\"A" + std::to_string(r) + ":B" + std::to_string(r) + "\"/>";
  merges += "</mergeCells>";
  const Book plain =
      one_sheet("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>x</t></is></c></row>");
  const struct {
    const char* rule;
    std::string bytes;
    Outcome outcome;
  } kCases[] = {
      {"not a zip", "just text", Outcome::kWordReadError},
      {"an OLE file: a password or an old .xls",
       std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(512, '\0'),
       Outcome::kPasswordOrOldFormat},
      {"a shared-string index past the table",
       Bytes({.sheets = {"<row r=\"1\"><c r=\"A1\" t=\"s\"><v>1</v></c></row>"}, .shared = shared}),
       Outcome::kWordReadError},
      {"a negative index",
       Bytes(
           {.sheets = {"<row r=\"1\"><c r=\"A1\" t=\"s\"><v>-1</v></c></row>"}, .shared = shared}),
       Outcome::kWordReadError},
      {"a fractional index",
       Bytes(
           {.sheets = {"<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0.5</v></c></row>"}, .shared = shared}),
       Outcome::kWordReadError},
      {"a shared string without a table",
       Bytes(one_sheet("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>")),
       Outcome::kWordReadError},
      {"row 0", Bytes(one_sheet("<row r=\"0\"><c><v>1</v></c></row>")), Outcome::kWordReadError},
      {"A0", Bytes(one_sheet(cell("A0"))), Outcome::kWordReadError},
      {"a column past XFD", Bytes(one_sheet(cell("XFE1"))), Outcome::kWordReadError},
      {"a row past the grid",
       Bytes(one_sheet("<row r=\"1048577\"><c r=\"A1048577\"><v>1</v></c></row>")),
       Outcome::kWordReadError},
      {"a twenty-digit row", Bytes(one_sheet("<row r=\"12345678901234567890\"/>")),
       Outcome::kWordReadError},
      {"lower-case letters", Bytes(one_sheet(cell("a1"))), Outcome::kWordReadError},
      {"digits first", Bytes(one_sheet(cell("1A"))), Outcome::kWordReadError},
      {"a cell of another row", Bytes(one_sheet(cell("A2"))), Outcome::kWordReadError},
      {"the same cell twice",
       Bytes(one_sheet("<row r=\"1\"><c r=\"B1\"><v>1</v></c><c r=\"B1\"><v>2</v></c></row>")),
       Outcome::kWordReadError},
      {"cells going backwards",
       Bytes(one_sheet("<row r=\"1\"><c r=\"C1\"><v>1</v></c><c r=\"B1\"><v>2</v></c></row>")),
       Outcome::kWordReadError},
      {"rows going backwards", Bytes(one_sheet("<row r=\"3\"/><row r=\"2\"/>")),
       Outcome::kWordReadError},
      {"implicit cells past the last column",
       Bytes(one_sheet("<row r=\"1\"><c r=\"XFD1\"><v>1</v></c><c><v>2</v></c></row>")),
       Outcome::kWordReadError},
      {"a cell type nobody writes",
       Bytes(one_sheet("<row r=\"1\"><c r=\"A1\" t=\"q\"><v>1</v></c></row>")),
       Outcome::kWordReadError},
      {"a number that is not one", Bytes(one_sheet("<row r=\"1\"><c r=\"A1\"><v>1e</v></c></row>")),
       Outcome::kWordReadError},
      {"overlapping array ranges",
       Bytes(one_sheet("<row r=\"1\"><c r=\"A1\"><f t=\"array\" ref=\"A1:B2\">1</f><v>1</v></c>"
                       "<c r=\"B1\"><f t=\"array\" ref=\"B1:C1\">1</f><v>1</v></c></row>")),
       Outcome::kWordReadError},
      {"a merged range off the grid",
       Bytes({.sheets = {""},
              .sheet_extra = "<mergeCells><mergeCell ref=\"A1:XFE2\"/></mergeCells>"}),
       Outcome::kWordReadError},
      {"a formula over Excel's length",
       Bytes(one_sheet("<row r=\"1\"><c r=\"A1\"><f>" + std::string(kMaxXlsxFormula + 1, '1') +
                       "</f></c></row>")),
       Outcome::kWordReadError},
      {"more sheets than the cap", Bytes(too_many_sheets), Outcome::kWordReadError},
      {"more merged ranges than the cap", Bytes({.sheets = {""}, .sheet_extra = merges}),
       Outcome::kWordReadError},
      {"more shared strings than the cap",
       [] {
         std::string items;
         items.reserve((kMaxXlsxSharedStrings + 1) * 9);
         for (std::size_t i = 0; i <= kMaxXlsxSharedStrings; ++i)
           items += "<si></si>";
         return Bytes({.sheets = {""}, .shared = items});
       }(),
       Outcome::kWordReadError},
      {"one shared string used past the text cap",
       [] {
         std::string rows;
         const std::size_t uses = kMaxXlsxTextUnits / (std::size_t{1} << 20) + 1;
         for (std::size_t r = 1; r <= uses; ++r)
           rows += "<row r=\"" + std::to_string(r) + "\"><c t=\"s\"><v>0</v></c></row>";
         return Bytes({.sheets = {rows},
                       .shared = "<si><t>" + std::string(std::size_t{1} << 20, 'a') + "</t></si>"});
       }(),
       Outcome::kTooManyCharacters},
      {"a DTD in a sheet",
       WithPart(plain, "xl/worksheets/sheet1.xml",
                "<!DOCTYPE w [<!ENTITY a \"aaaa\">]>" + SheetXml(kMain, "", "")),
       Outcome::kWordReadError},
      {"two sheets on one part",
       WithPart({.sheets = {"", ""}}, "xl/_rels/workbook.xml.rels",
                Rels({Rel("rId1", std::string(kTypes) + "worksheet", "worksheets/sheet1.xml"),
                      Rel("rId2", std::string(kTypes) + "worksheet", "Worksheets/Sheet1.xml")})),
       Outcome::kWordReadError},
      {"a sheet without a relationship", WithPart(plain, "xl/_rels/workbook.xml.rels", Rels({})),
       Outcome::kWordReadError},
      {"a sheet whose target leaves the package",
       WithPart(plain, "xl/_rels/workbook.xml.rels",
                Rels({Rel("rId1", std::string(kTypes) + "worksheet", "../../sheet1.xml")})),
       Outcome::kWordReadError},
      {"a sheet name Excel cannot hold",
       WithPart(
           plain, "xl/workbook.xml",
           "<workbook xmlns=\"" + std::string(kMain) + "\" xmlns:r=\"" + std::string(kRelNs) +
               "\"><sheets><sheet name=\"a/b\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"),
       Outcome::kWordReadError},
      {"a sheet name of 32 characters, one past Excel's longest",
       WithPart(plain, "xl/workbook.xml",
                "<workbook xmlns=\"" + std::string(kMain) + "\" xmlns:r=\"" + std::string(kRelNs) +
                    "\"><sheets><sheet name=\"" + std::string(kLongestSheetName) +
                    "X\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"),
       Outcome::kWordReadError},
      {"two sheets of one name",
       WithPart({.sheets = {"", ""}}, "xl/workbook.xml",
                "<workbook xmlns=\"" + std::string(kMain) + "\" xmlns:r=\"" + std::string(kRelNs) +
                    "\"><sheets><sheet name=\"Same\" sheetId=\"1\" r:id=\"rId1\"/>"
                    "<sheet name=\"same\" sheetId=\"2\" r:id=\"rId2\"/></sheets></workbook>"),
       Outcome::kWordReadError},
      {"a spreadsheet that is a document",
       WithPart(plain, "xl/workbook.xml",
                "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/"
                "main\"/>"),
       Outcome::kWordReadError},
  };
  for (const auto& c : kCases) {
    const XlsxRead read = ReadXlsxFromBytes(c.bytes);
    EXPECT_EQ(read.outcome, c.outcome) << c.rule;
    EXPECT_TRUE(read.value.texts.empty() && read.value.sheets.empty()) << c.rule;
  }
  const TempDir dir;
  EXPECT_EQ(ReadXlsx(WriteFile(dir, "old.xlsx", kCases[1].bytes)).outcome,
            Outcome::kPasswordOrOldFormat);
  EXPECT_EQ(ReadXlsx(dir.path() / "missing.xlsx").outcome, Outcome::kWordReadError);
}

TEST(XlsxReadTest, StyleIndexesOutsideTheStylesAreDropped) {
  const XlsxRead read = ReadXlsxFromBytes(Bytes(
      {.sheets = {"<row r=\"1\" s=\"9\" customFormat=\"1\" ht=\"20\"><c r=\"A1\" s=\"3\">"
                  "<v>1</v></c><c r=\"B1\" s=\"4\"><v>2</v></c><c r=\"C1\" s=\"01x\"/></row>"},
       .cell_formats = 4}));
  ASSERT_EQ(read.outcome, Outcome::kDone);
  const Written written = WrittenAgain(read.value);
  ASSERT_EQ(written.sheets.size(), 1u);
  const SheetCells& sheet = written.sheets[0];
  ASSERT_NE(CellAt(written, 0, 1, 1), nullptr);
  EXPECT_EQ(CellAt(written, 0, 1, 1)->style, "3");
  ASSERT_NE(CellAt(written, 0, 1, 2), nullptr);
  EXPECT_EQ(CellAt(written, 0, 1, 2)->style, "");
  EXPECT_EQ(CellAt(written, 0, 1, 3), nullptr) << "an empty cell with no style is not kept";
  ASSERT_EQ(sheet.rows.size(), 1u);
  EXPECT_EQ(sheet.rows[0].attributes, (XlsxAttributes{{"customFormat", "1"}, {"ht", "20"}}));
}

// ---------------------------------------------------------------------------
// Writing and reading back.

// A workbook with everything the writer carries.
Book FullBook() {
  return {
      .sheets =
          {"<row r=\"1\" ht=\"30\" customHeight=\"1\"><c r=\"A1\" s=\"1\" t=\"s\"><v>0</v></c>"
           "<c r=\"B1\" s=\"2\"><v>45383</v></c><c r=\"C1\"><f>B1+1</f><v>45384</v></c>"
           "<c r=\"D1\" t=\"str\"><f>A1&amp;\"様\"</f><v>名前様</v></c><c r=\"E1\" s=\"3\"/></row>"
           "<row r=\"3\" hidden=\"1\"><c r=\"A3\" t=\"inlineStr\"><is><t>隠れた行</t></is></c>"
           "<c r=\"B3\" t=\"b\"><v>0</v></c><c r=\"C3\" t=\"e\"><v>#N/A</v></c>"
           "<c r=\"D3\" t=\"d\"><v>2024-04-01T09:30:00</v></c>"
           "<c r=\"E3\"><f t=\"shared\" ref=\"E3:E4\" si=\"0\">B1*2</f><v>90766</v></c></row>"
           "<row r=\"4\"><c r=\"E4\"><f t=\"shared\" si=\"0\"/><v>90766</v></c></row>",
           "<row r=\"2\"><c r=\"B2\" t=\"str\"><v>第二</v></c></row>", ""},
      .states = {"", "hidden", "veryHidden"},
      .shared = "<si><t>名前</t></si>",
      .sheet_extra = "<mergeCells count=\"1\"><mergeCell ref=\"A3:A4\"/></mergeCells>",
      .workbook_extra =
          "<definedNames><definedName name=\"Total\">Sheet1!$C$1</definedName>"
          "<definedName name=\"Ext\">[1]Sheet1!A1</definedName></definedNames>",
  };
}

// FullBook with its columns, formats and date system, as a workbook part and sheet part say.
std::string FullBookBytes() {
  Book book = FullBook();
  std::vector<testing_support::ZipEntry> parts = Parts(book);
  for (testing_support::ZipEntry& part : parts) {
    if (part.name == "xl/workbook.xml") {
      part.bytes.replace(part.bytes.find("<sheets>"), 8, "<workbookPr date1904=\"1\"/><sheets>");
      part.bytes.replace(part.bytes.find("Sheet3"), 6, kLongestSheetName);
    }
    if (part.name == "xl/worksheets/sheet1.xml") {
      part.bytes.replace(part.bytes.find("<sheetData>"), 11,
                         "<sheetFormatPr defaultRowHeight=\"13.5\" baseColWidth=\"8\"/>"
                         "<cols><col min=\"1\" max=\"2\" width=\"20.5\" customWidth=\"1\"/>"
                         "<col min=\"5\" max=\"16384\" hidden=\"1\" style=\"2\"/></cols>"
                         "<sheetData>");
    }
  }
  parts.push_back({"xl/theme/theme1.xml", "<a:theme xmlns:a=\"urn:theme\" name=\"T\"/>"});
  parts.push_back({"xl/comments1.xml", "<comments>readable</comments>"});
  return Zip(parts);
}

// "name: state" of each sheet, for a readable failure.
std::vector<std::string> NamesAndStates(const XlsxWorkbook& book) {
  std::vector<std::string> out;
  for (const XlsxSheet& sheet : book.sheets)
    out.push_back(sheet.name + ": " + (sheet.state.empty() ? "visible" : sheet.state));
  return out;
}

TEST(XlsxWriteTest, ARoundTripGivesBackEveryCellTextAndLayout) {
  const std::string original_bytes = FullBookBytes();
  const XlsxRead original = ReadXlsxFromBytes(original_bytes);
  ASSERT_EQ(original.outcome, Outcome::kDone);
  const XlsxWorkbook& book = original.value;
  EXPECT_EQ(book.texts, (Texts{u"名前", u"隠れた行", u"第二"}));
  EXPECT_TRUE(book.date1904);
  EXPECT_EQ(book.names.size(), 1u) << "a name into another workbook is not carried";
  EXPECT_EQ(book.sheets.at(0).columns.size(), 2u);
  EXPECT_EQ(book.sheets.at(1).state, "hidden");
  EXPECT_EQ(book.sheets.at(2).state, "veryHidden");
  EXPECT_EQ(book.sheets.at(2).name, kLongestSheetName);
  EXPECT_EQ(book.ValueCells(), 8u);
  const Written again_cells = WrittenAgain(book);
  ASSERT_NE(CellAt(again_cells, 0, 1, 4), nullptr);
  EXPECT_EQ(CellAt(again_cells, 0, 1, 4)->kind, XlsxCellKind::kFormula);
  EXPECT_EQ(CellAt(again_cells, 0, 1, 4)->value, "") << "the text result is dropped";

  for (const bool an_file : {false, true}) {
    SCOPED_TRACE(an_file ? "an_ file" : "fu_ file");
    Texts texts = book.texts;
    if (an_file)
      texts = {u"0123", u"4567", u""};
    const std::optional<std::string> written = BuildXlsx(book, texts, an_file);
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(written->find("readable"), std::string::npos) << "nothing unread is carried";
    EXPECT_EQ(written->find("名前様"), std::string::npos);
    const XlsxRead again = ReadXlsxFromBytes(*written);
    ASSERT_EQ(again.outcome, Outcome::kDone);
    EXPECT_EQ(again.value.texts, texts);
    EXPECT_EQ(NamesAndStates(again.value), NamesAndStates(book));
    EXPECT_EQ(again.value.sheets, book.sheets);
    EXPECT_EQ(again.value.names, book.names);
    EXPECT_EQ(again.value.date1904, book.date1904);
    EXPECT_EQ(again.value.styles, book.styles);
    EXPECT_EQ(again.value.theme, book.theme);
    const std::optional<open_xml::Package> package = open_xml::Package::OpenBytes(*written).package;
    ASSERT_TRUE(package.has_value());
    std::optional<open_xml::Package> reopened = open_xml::Package::OpenBytes(*written).package;
    const auto sheet = reopened->Locate("xl/worksheets/sheet1.xml");
    ASSERT_TRUE(sheet.has_value());
    const std::string sheet_xml = reopened->Inflate(*sheet, 1 << 20, {}).value_or("");
    EXPECT_EQ(sheet_xml.find("numberStoredAsText") != std::string::npos, an_file);
    const auto workbook = reopened->Locate("xl/workbook.xml");
    EXPECT_NE(reopened->Inflate(*workbook, 1 << 20, {}).value_or("").find("fullCalcOnLoad=\"1\""),
              std::string::npos);
  }
}

TEST(XlsxWriteTest, TextsComeBackExactlyThroughEscapes) {
  const Texts texts = {u"CR\rLF\nCRLF\r\n",
                       u"\u0001 and \uFFFE \uFFFF",
                       u"_x0041_ literal",
                       u"_x005F_ too",
                       u"  spaces at both ends  ",
                       u"𠮷野家🍣",
                       u"",
                       u"<&>\"'",
                       u"\t",
                       u"_x12_ short",
                       u"a\xD800 lone high",
                       u"\xDC00 lone low",
                       u"\xDC00\xD800 the wrong way round"};
  std::string row = "<row r=\"1\">";
  for (std::size_t i = 0; i < texts.size(); ++i)
    row += "<c t=\"inlineStr\"><is><t>x</t></is></c>";
  const XlsxRead layout = ReadXlsxFromBytes(Bytes({.sheets = {row + "</row>"}}));
  ASSERT_EQ(layout.outcome, Outcome::kDone);
  const std::optional<std::string> written = BuildXlsx(layout.value, texts, false);
  ASSERT_TRUE(written.has_value());
  EXPECT_EQ(ReadXlsxFromBytes(*written).value.texts, texts);

  EXPECT_EQ(BuildXlsx(layout.value, Texts(texts.begin(), texts.end() - 1), false), std::nullopt)
      << "one text too few";
}

TEST(XlsxWriteTest, AWorkbookWithoutStylesGetsMinimalOnesAndStrictStaysStrict) {
  std::vector<testing_support::ZipEntry> parts =
      Parts({.sheets = {"<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>"},
             .states = {"hidden"},
             .shared = "<si><t>s</t></si>",
             .strict = true});
  std::erase_if(parts,
                [](const testing_support::ZipEntry& p) { return p.name == "xl/styles.xml"; });
  const XlsxRead read = ReadXlsxFromBytes(Zip(parts));
  ASSERT_EQ(read.outcome, Outcome::kDone);
  EXPECT_FALSE(read.value.styles.has_value());
  const std::optional<std::string> written = BuildXlsx(read.value, read.value.texts, false);
  ASSERT_TRUE(written.has_value());
  const XlsxRead again = ReadXlsxFromBytes(*written);
  ASSERT_EQ(again.outcome, Outcome::kDone);
  EXPECT_TRUE(again.value.strict);
  EXPECT_TRUE(again.value.styles.has_value());
  EXPECT_EQ(again.value.sheets.at(0).state, "") << "a workbook keeps one visible sheet";
}

// Every shape office programs write is read, and both outputs carry what holds no text
// and nothing that holds text.
TEST(XlsxShapeTest, EveryShapeIsReadAndItsOutputsCarryWhatHoldsNoText) {
  for (const Shape& shape : Shapes()) {
    const XlsxRead read = ReadXlsxFromBytes(Bytes(shape.book));
    ASSERT_EQ(read.outcome, Outcome::kDone) << shape.rule;
    EXPECT_EQ(read.value.texts, shape.texts) << shape.rule;
    EXPECT_EQ(read.value.sheets.at(0).pictures.size(), shape.pictures) << shape.rule;
    for (const XlsxPicture& picture : read.value.sheets.at(0).pictures) {
      EXPECT_EQ(read.value.source->package->Inflate(picture.image.item, 1 << 20, {}), kPng)
          << shape.rule;
    }
    for (const bool an_file : {true, false}) {
      const std::optional<std::string> written = BuildXlsx(read.value, read.value.texts, an_file);
      ASSERT_TRUE(written.has_value()) << shape.rule;
      const XlsxRead again = ReadXlsxFromBytes(*written);
      ASSERT_EQ(again.outcome, Outcome::kDone) << shape.rule;
      EXPECT_EQ(again.value.texts, read.value.texts) << shape.rule;
      EXPECT_EQ(again.value.sheets, read.value.sheets) << shape.rule;
      EXPECT_EQ(again.value.names, read.value.names) << shape.rule;
      const std::string sheet =
          testing_support::ZipEntryBytes(*written, "xl/worksheets/sheet1.xml").value_or("");
      for (const std::string& kept : shape.kept)
        EXPECT_NE(sheet.find(kept), std::string::npos) << shape.rule << ": " << kept;
      const auto entries = testing_support::ZipEntries(*written);
      ASSERT_TRUE(entries.has_value()) << shape.rule;
      for (const testing_support::ZipEntryInfo& entry : *entries) {
        const std::string bytes = testing_support::ZipEntryBytes(*written, entry.name).value_or("");
        for (const std::string& dropped : shape.dropped) {
          EXPECT_EQ(bytes.find(dropped), std::string::npos)
              << shape.rule << ": " << dropped << " in " << entry.name;
        }
      }
    }
  }
}

// How an entry is stored: its method, checksum and compressed bytes.
struct StoredEntry {
  std::uint16_t method = 0;
  std::uint32_t crc = 0;
  std::string compressed;

  bool operator==(const StoredEntry&) const = default;
};

std::optional<StoredEntry> StoredEntryOf(std::string_view zip, std::string_view name) {
  std::optional<open_xml::Package> package = open_xml::Package::OpenBytes(zip).package;
  const std::optional<open_xml::Package::Item> item =
      package ? package->Locate(name) : std::nullopt;
  const auto stored = item ? package->Stored(*item) : std::nullopt;
  if (!stored)
    return std::nullopt;
  StoredEntry entry{.method = stored->method, .crc = stored->crc};
  const bool read = package->ReadStored(*item,
                                        [&entry](std::string_view piece) {
                                          entry.compressed += piece;
                                          return true;
                                        },
                                        {});
  return read ? std::optional(entry) : std::nullopt;
}

// A picture that deflates differently at the fastest and the default level.
std::string LargePicture() {
  std::string image = kPng;
  for (int i = 0; i < 20'000; ++i)
    image += std::to_string(i * 7919 % 10'007) + ' ';
  return image;
}

// The styles part and the picture reach both outputs with the very bytes, method and
// checksum the input stores them with: they are copied, not inflated and deflated again.
TEST(XlsxWriteTest, CarriedPartsAreCopiedAsTheyAreStored) {
  constexpr struct {
    const char* rule;
    testing_support::ZipMethod method;
  } kCases[] = {
      {"a stored picture stays stored", testing_support::ZipMethod::kStored},
      {"a picture deflated at the fastest level keeps its bytes",
       testing_support::ZipMethod::kDeflated},
  };
  const std::string image = LargePicture();
  // Deflated again, the picture would not be what the input holds.
  const std::optional<std::string> redeflated =
      open_xml::ZipInMemory({{"xl/media/image1.png", image}});
  ASSERT_TRUE(redeflated.has_value());
  const std::optional<StoredEntry> again = StoredEntryOf(*redeflated, "xl/media/image1.png");
  ASSERT_TRUE(again.has_value());
  for (const auto& c : kCases) {
    std::vector<testing_support::ZipEntry> parts =
        Parts(WithDrawing({.sheets = {"<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>見出し"
                                      "</t></is></c></row>"}},
                          kPictureAnchor));
    for (testing_support::ZipEntry& part : parts) {
      if (part.name == "xl/media/image1.png") {
        part.bytes = image;
        part.method = c.method;
      }
    }
    const std::string input = Zip(parts);
    const std::optional<StoredEntry> picture = StoredEntryOf(input, "xl/media/image1.png");
    const std::optional<StoredEntry> styles = StoredEntryOf(input, "xl/styles.xml");
    ASSERT_TRUE(picture.has_value() && styles.has_value()) << c.rule;
    ASSERT_NE(picture, again) << c.rule;
    const XlsxRead read = ReadXlsxFromBytes(input);
    ASSERT_EQ(read.outcome, Outcome::kDone) << c.rule;
    ASSERT_EQ(read.value.sheets.at(0).pictures.size(), 1u) << c.rule;
    for (const bool an_file : {false, true}) {
      const std::optional<std::string> written = BuildXlsx(read.value, {{u"0123"}}, an_file);
      ASSERT_TRUE(written.has_value()) << c.rule;
      EXPECT_EQ(StoredEntryOf(*written, "xl/media/image1_1.png"), picture) << c.rule;
      EXPECT_EQ(StoredEntryOf(*written, "xl/styles.xml"), styles) << c.rule;
      EXPECT_EQ(testing_support::ZipEntryBytes(*written, "xl/media/image1_1.png"), image) << c.rule;
    }
  }
}

// A carried part that can no longer be read as it is stored makes the write fail, rather
// than give a workbook without it.
TEST(XlsxWriteTest, AWriteFailsWhenACarriedPartCannotBeCopied) {
  constexpr struct {
    const char* rule;
    bool cut_file;  // else the package read is let go
  } kCases[] = {
      {"the input file cut short after it was read", true},
      {"a layout without the package it was read from", false},
  };
  const std::string input = Bytes(WithDrawing(
      {.sheets = {"<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>見出し</t></is></c></row>"}},
      kPictureAnchor));
  for (const auto& c : kCases) {
    const TempDir dir;
    const std::filesystem::path path = WriteFile(dir.path(), "in.xlsx", input);
    XlsxRead read = ReadXlsx(path);
    ASSERT_EQ(read.outcome, Outcome::kDone) << c.rule;
    ASSERT_EQ(read.value.sheets.at(0).pictures.size(), 1u) << c.rule;
    ASSERT_TRUE(BuildXlsx(read.value, read.value.texts, false).has_value()) << c.rule;
    if (c.cut_file)
      std::filesystem::resize_file(path, 0);
    else
      read.value.source.reset();
    std::string out;
    const bool written = WriteXlsx(read.value, read.value.texts, false, [&out](std::string_view b) {
      out += b;
      return true;
    });
    EXPECT_FALSE(written) << c.rule;
    EXPECT_EQ(BuildXlsx(read.value, read.value.texts, false), std::nullopt) << c.rule;
  }
}

}  // namespace
}  // namespace qevra::formats
