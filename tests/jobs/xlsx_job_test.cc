// tests/jobs/xlsx_job_test.cc
//
// Excel workbooks through the two file jobs: the an_ workbook holds digits where the text
// cells were and everything else as it was, the fu_ workbook gives the texts back, and
// each refusal writes nothing.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/cipher_params.h"
#include "formats/open_xml_package.h"
#include "formats/xlsx_file.h"
#include "jobs/decrypt_job.h"
#include "jobs/encrypt_job.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zip_builder.h"

namespace qevra::jobs {

using formats::Outcome;

namespace {

namespace fs = std::filesystem;
using testing_support::FileNames;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// kOtherCipher differs from kCipher only in tobisu, so the wrong-key case shows that a change in
// that one value is caught.
constexpr core::CipherParams kCipher = {.tobisu = 29, .rtnum = 311};
constexpr core::CipherParams kOtherCipher = {.tobisu = 30, .rtnum = 311};
// Two stamps keep the fu_ name from decryption apart from the an_ and ge_ names made by
// encryption.
constexpr char kStamp[] = "2024-01-02_03-04-05";
constexpr char kDecryptStamp[] = "2024-02-03_04-05-06";

// A workbook of one sheet whose sheetData holds `rows`, with `shared` as its shared
// strings and two cell formats.
std::string Workbook(const std::string& rows, const std::string& shared = "") {
  // types keeps its trailing slash so relationship type names can be appended to it, and
  // workbook.xml strips that slash for the r: prefix.
  const std::string main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
  const std::string types = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  // Wraps relationship elements in a package Relationships root.
  const auto rels = [](const std::string& inner) {
    return "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
           "relationships\">" +
           inner + "</Relationships>";
  };
  // _rels/.rels points to xl/workbook.xml. Its single sheet, r:id "s1", resolves through
  // workbook.xml.rels to worksheets/sheet1.xml, and styles and shared strings are found the same
  // way. cellXfs index 1 uses the date format 167, and cells with s="1" refer to it.
  std::vector<formats::open_xml::ZipPart> parts = {
      {"_rels/.rels", rels("<Relationship Id=\"r\" Type=\"" + types +
                           "officeDocument\" Target=\"xl/workbook.xml\"/>")},
      {"xl/workbook.xml", "<workbook xmlns=\"" + main + "\" xmlns:r=\"" +
                              types.substr(0, types.size() - 1) +
                              "\"><sheets><sheet name=\"請求書\" sheetId=\"1\" r:id=\"s1\"/>"
                              "</sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels",
       rels("<Relationship Id=\"s1\" Type=\"" + types +
            "worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"st\" Type=\"" +
            types + "styles\" Target=\"styles.xml\"/><Relationship Id=\"ss\" Type=\"" + types +
            "sharedStrings\" Target=\"sharedStrings.xml\"/>")},
      {"xl/styles.xml", "<styleSheet xmlns=\"" + main +
                            "\"><numFmts><numFmt numFmtId=\"167\" formatCode=\"yyyy/mm/dd\"/>"
                            "</numFmts><cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"167\"/>"
                            "</cellXfs></styleSheet>"},
      {"xl/sharedStrings.xml", "<sst xmlns=\"" + main + "\">" + shared + "</sst>"},
      {"xl/worksheets/sheet1.xml",
       "<worksheet xmlns=\"" + main + "\"><sheetData>" + rows + "</sheetData></worksheet>"},
  };
  return *formats::open_xml::ZipInMemory(parts);
}

// Always uses kCipher, kStamp and the batch variant, so the outputs are an_in_<kStamp>.xlsx and
// ge_in_<kStamp>.xlsx.
JobResult Encrypt(const fs::path& input) {
  return EncryptFile(input, {.cipher = kCipher, .run_stamp = kStamp, .variant = Variant::kBatch});
}

// With the prefix u"in_" and kDecryptStamp, the output is fu_in_2024-02-03_04-05-06.xlsx, as the
// first test expects.
JobResult Decrypt(const fs::path& an_file, const core::CipherParams& cipher = kCipher) {
  return DecryptFile(an_file, u"in_", {.cipher = cipher, .run_stamp = kDecryptStamp});
}

// Holds two text cells: shared string 0 in A1, with a phonetic reading, and an inline string in A2
// with a character above U+FFFF. It also holds non-text cells: a date-styled number, a plain
// number, a str formula whose cached value repeats the shared text, and a numeric formula.
const std::string kInvoice = Workbook(
    "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" s=\"1\"><v>45383</v></c></row>"
    "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>鉛筆 𠮷</t></is></c><c r=\"B2\"><v>120</v></c>"
    "<c r=\"C2\" t=\"str\"><f>A1&amp;\"様\"</f><v>株式会社サンプル様</v></c>"
    "<c r=\"D2\"><f>B2*2</f><v>240</v></c></row>",
    "<si><t>株式会社サンプル</t><rPh sb=\"0\" eb=\"2\"><t>カブシキガイシャ</t></rPh></si>");

TEST(XlsxJobTest, TheAnWorkbookHidesTheTextsAndTheFuWorkbookGivesThemBack) {
  const TempDir dir;
  const fs::path input = WriteFile(dir, "in.xlsx", kInvoice);
  const JobResult encrypted = Encrypt(input);
  ASSERT_EQ(encrypted.outcome, Outcome::kDone);
  const fs::path an_file = dir.path() / "an_in_2024-01-02_03-04-05.xlsx";
  ASSERT_EQ(encrypted.written,
            (std::vector<fs::path>{an_file, dir.path() / "ge_in_2024-01-02_03-04-05.xlsx"}));
  // The ge_ file is a byte-for-byte copy of the input.
  EXPECT_EQ(ReadFile(dir.path() / "ge_in_2024-01-02_03-04-05.xlsx"), kInvoice);

  const formats::XlsxRead original = formats::ReadXlsx(input);
  const formats::XlsxRead an = formats::ReadXlsx(an_file);
  ASSERT_EQ(an.outcome, formats::Outcome::kDone);
  // Only two texts are found: the shared string and the inline string. C2's cached formula result
  // is not counted as a text.
  ASSERT_EQ(an.value.texts.size(), 2u);
  for (const std::u16string& digits : an.value.texts) {
    // Every digit string is made of whole 200-digit blocks and holds nothing but ASCII digits.
    EXPECT_EQ(digits.size() % 200, 0u);
    EXPECT_EQ(digits.find_first_not_of(u"0123456789"), std::u16string::npos);
  }
  // Sheets equal the original's, so numbers, the date style reference and formulas are untouched;
  // only text values differ.
  EXPECT_EQ(an.value.sheets, original.value.sheets) << "numbers, dates, formulas as stored";
  // None of these readable pieces occurs in the an_ file's bytes: the shared text, its reading,
  // the inline text, or the formula's cached result.
  for (const std::string readable : {"株式会社", "カブシキ", "鉛筆", "様</v>"})
    EXPECT_EQ(ReadFile(an_file).find(readable), std::string::npos) << readable;

  // Decrypts with the same kCipher that encrypted.
  const JobResult decrypted = Decrypt(an_file);
  ASSERT_EQ(decrypted.outcome, Outcome::kDone);
  const fs::path fu_file = dir.path() / "fu_in_2024-02-03_04-05-06.xlsx";
  // Decryption reports exactly one file, the fu_ workbook.
  EXPECT_EQ(decrypted.written, std::vector<fs::path>{fu_file});
  const formats::XlsxRead fu = formats::ReadXlsx(fu_file);
  ASSERT_EQ(fu.outcome, formats::Outcome::kDone);
  // The texts return in order, including the character above U+FFFF, and sheets and styles match
  // the original.
  EXPECT_EQ(fu.value.texts, (std::vector<std::u16string>{u"株式会社サンプル", u"鉛筆 𠮷"}));
  EXPECT_EQ(fu.value.sheets, original.value.sheets);
  EXPECT_EQ(fu.value.styles, original.value.styles);
}

TEST(XlsxJobTest, RefusalsWriteNothing) {
  // Three cells of 700 letters make 2100 characters, over the limit although each cell alone is
  // under it.
  std::string rows_over_limit;
  for (int r = 1; r <= 3; ++r) {
    rows_over_limit += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) +
                       "\" t=\"inlineStr\"><is><t>" + std::string(700, 'a') + "</t></is></c></row>";
  }
  // 935 characters above U+FFFF and 1065 others: 2000 characters, 2935 UTF-16 code units,
  // 164 blocks of 200 digits.
  std::string astral;
  // 164 blocks make 32,800 digits, above 32,767, so this single cell is refused as too long while
  // its 2000 characters stay within the limit.
  for (int i = 0; i < 935; ++i)
    astral += "\xF0\xA0\xAE\xB7";  // U+20BB7
  // Each input must be refused by the encrypt job with its own outcome.
  const struct {
    const char* rule;
    std::string bytes;
    Outcome want;
  } kCases[] = {
      {"no text cell", Workbook("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"),
       Outcome::kNoTextCells},
      {"an OLE file", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(600, '\0'),
       Outcome::kPasswordOrOldFormat},
      {"not a workbook", "PK not really", Outcome::kWordReadError},
      {"2100 characters over three cells", Workbook(rows_over_limit), Outcome::kTooManyCharacters},
      {"one cell whose digits pass 32,767",
       Workbook("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>" + astral +
                std::string(1065, 'b') + "</t></is></c></row>"),
       Outcome::kCellTooLong},
      {"such a cell, and then the limit passed: the limit is told",
       Workbook("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>" + astral +
                std::string(1065, 'b') +
                "</t></is></c><c r=\"B1\" t=\"inlineStr\"><is><t>b</t></is></c></row>"),
       Outcome::kTooManyCharacters},
      {"a sheet stored twice, in other letter case",
       testing_support::ZipWithEntries(
           Workbook("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>a</t></is></c></row>"),
           {{.name = "XL/Worksheets/Sheet1.xml",
             .bytes = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/"
                      "main\"><sheetData/></worksheet>"}})
           .value_or(""),
       Outcome::kWordReadError},
  };
  // The sixth case adds one letter after the long cell, making 2001 characters, and the limit
  // outcome wins over the cell-length one. The last case adds an entry whose name differs from a
  // sheet part only in letter case, and that is refused as unreadable.
  for (const auto& c : kCases) {
    const TempDir dir;
    // A separate folder per case lets FileNames prove that the input stays alone.
    const fs::path input = WriteFile(dir, "in.xlsx", c.bytes);
    const JobResult result = Encrypt(input);
    EXPECT_EQ(result.outcome, c.want) << c.rule;
    // Both the returned list and the folder are checked, so a refusal neither reports nor leaves
    // an output.
    EXPECT_TRUE(result.written.empty()) << c.rule;
    EXPECT_EQ(FileNames(dir), std::vector<std::string>{"in.xlsx"}) << c.rule;
  }
}

TEST(XlsxJobTest, DecryptionRefusesWhatThisKeyDidNotWrite) {
  const TempDir dir;
  const fs::path an_file = dir.path() / "an_in_2024-01-02_03-04-05.xlsx";
  // A genuine an_ file is made first, and the "another key" case decrypts its bytes with
  // kOtherCipher.
  ASSERT_EQ(Encrypt(WriteFile(dir, "in.xlsx", kInvoice)).outcome, Outcome::kDone);
  const struct {
    const char* rule;
    std::string bytes;
    core::CipherParams cipher;
    Outcome want;
  } kCases[] = {
      {"another key", ReadFile(an_file), kOtherCipher, Outcome::kWrongKey},
      {"a text cell typed into the an_ file",
       Workbook("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>typed</t></is></c></row>"),
       kCipher, Outcome::kWrongKey},
      {"not a workbook", "nothing", kCipher, Outcome::kReadError},
  };
  // A plain text cell in a file named like an an_ file is not digits, and it is reported as a
  // wrong key rather than a read error. Bytes that are no workbook give kReadError.
  for (const auto& c : kCases) {
    const TempDir other;
    // The bytes go into another folder under an an_ name, so the job sees the name it expects.
    const fs::path file = WriteFile(other, "an_in_2024-01-02_03-04-05.xlsx", c.bytes);
    const JobResult result = Decrypt(file, c.cipher);
    EXPECT_EQ(result.outcome, c.want) << c.rule;
    // A refused decryption writes no fu_ file; only the input remains.
    EXPECT_EQ(FileNames(other), std::vector<std::string>{"an_in_2024-01-02_03-04-05.xlsx"})
        << c.rule;
  }
}

}  // namespace
}  // namespace qevra::jobs
