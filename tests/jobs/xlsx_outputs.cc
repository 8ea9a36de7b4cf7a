// tests/jobs/xlsx_outputs.cc
//
// Writes, into the folder given as the only argument, a few workbooks with the an_ and fu_
// workbooks that the two jobs make of them, and checks.txt: what a real spreadsheet
// program must show in each cell of each an_ workbook. tests/jobs/xlsx_libreoffice_check.sh
// converts them all with LibreOffice and compares.
//
// checks.txt: one line per cell, "<workbook> <sheet name> <row> <column> <rule>", 1-based; the
// rule is "digits" (a digit string of whole 200-digit blocks), "same" (as the original
// shows it), or "digits+<suffix>" (digits, then the suffix: a formula over a text cell).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/cipher_params.h"
#include "formats/open_xml_package.h"
#include "jobs/decrypt_job.h"
#include "jobs/encrypt_job.h"

namespace {

namespace fs = std::filesystem;
using qevra::formats::open_xml::ZipPart;

// One cipher serves both the encryption and the decryption of every fixture.
constexpr qevra::core::CipherParams kCipher = {.tobisu = 37, .rtnum = 222};
constexpr char kMain[] = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
// Strict Open XML namespaces are chosen when Workbook is called with strict, so the check covers
// both flavours of the format.
constexpr char kStrictMain[] = "http://purl.oclc.org/ooxml/spreadsheetml/main";
constexpr char kTypes[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
constexpr char kStrictTypes[] = "http://purl.oclc.org/ooxml/officeDocument/relationships/";

// state is written as the sheet's state attribute only when it is not empty, for example "hidden".
// after holds elements that follow sheetData, such as mergeCells.
struct Sheet {
  std::string name;
  std::string state;
  std::string data;   // sheetData's content
  std::string after;  // after sheetData
};

// The package relationships namespace is the same in both flavours; only the relationship type
// URIs change with strict.
std::string Rels(const std::string& inner) {
  return "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
         inner + "</Relationships>";
}

// Builds a whole package: content types, root relationships, workbook, its relationships, styles,
// shared strings and one part per sheet.
std::string Workbook(const std::vector<Sheet>& sheets, const std::string& shared, bool strict) {
  const std::string main = strict ? kStrictMain : kMain;
  const std::string types = strict ? kStrictTypes : kTypes;
  // xmlns:r takes the types namespace without its trailing slash.
  std::string workbook = "<workbook xmlns=\"" + main + "\" xmlns:r=\"" +
                         types.substr(0, types.size() - 1) + "\"><sheets>";
  std::string rels = "<Relationship Id=\"st\" Type=\"" + types +
                     "styles\" Target=\"styles.xml\"/><Relationship Id=\"ss\" Type=\"" + types +
                     "sharedStrings\" Target=\"sharedStrings.xml\"/>";
  std::vector<ZipPart> parts;
  // Sheet i gets sheetId i+1, relationship Id "s<i+1>" and part xl/sheet<i+1>.xml; for example,
  // the second sheet is s2 and sheet2.xml.
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    workbook += "<sheet name=\"" + sheets[i].name + "\" sheetId=\"" + n + "\" r:id=\"s" + n + "\"" +
                (sheets[i].state.empty() ? "" : " state=\"" + sheets[i].state + "\"") + "/>";
    rels += "<Relationship Id=\"s" + n + "\" Type=\"" + types + "worksheet\" Target=\"sheet" + n +
            ".xml\"/>";
    parts.push_back({"xl/sheet" + n + ".xml", "<worksheet xmlns=\"" + main + "\"><sheetData>" +
                                                  sheets[i].data + "</sheetData>" +
                                                  sheets[i].after + "</worksheet>"});
  }
  // Defaults cover .rels and .xml, with overrides for the workbook, styles and shared strings; the
  // loop below adds one override per sheet.
  std::string content_types =
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" "
      "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/"
      "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
      "<Override PartName=\"/xl/styles.xml\" ContentType=\"application/"
      "vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
      "<Override PartName=\"/xl/sharedStrings.xml\" ContentType=\"application/"
      "vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>";
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    content_types += "<Override PartName=\"/xl/sheet" + std::to_string(i + 1) +
                     ".xml\" ContentType=\"application/"
                     "vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
  }
  // Inserted at the front, so [Content_Types].xml becomes the first zip entry, ahead of the sheet
  // parts pushed in the loop.
  parts.insert(parts.begin(), {"[Content_Types].xml", content_types + "</Types>"});
  parts.push_back({"_rels/.rels", Rels("<Relationship Id=\"r\" Type=\"" + types +
                                       "officeDocument\" Target=\"xl/workbook.xml\"/>")});
  parts.push_back({"xl/workbook.xml", workbook + "</sheets></workbook>"});
  parts.push_back({"xl/_rels/workbook.xml.rels", Rels(rels)});
  // cellXfs index 0 is general and index 1 applies format 167 (yyyy/mm/dd) for s="1" cells. Fonts,
  // fills, borders and cellStyleXfs make a fuller style sheet than the unit test's.
  parts.push_back(
      {"xl/styles.xml",
       "<styleSheet xmlns=\"" + main +
           "\"><numFmts count=\"1\"><numFmt numFmtId=\"167\" formatCode=\"yyyy/mm/dd\"/>"
           "</numFmts><fonts count=\"1\"><font><sz val=\"11\"/></font></fonts>"
           "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill><fill>"
           "<patternFill patternType=\"gray125\"/></fill></fills><borders count=\"1\">"
           "<border/></borders><cellStyleXfs count=\"1\"><xf/></cellStyleXfs>"
           "<cellXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"167\" "
           "applyNumberFormat=\"1\"/></cellXfs></styleSheet>"});
  parts.push_back({"xl/sharedStrings.xml", "<sst xmlns=\"" + main + "\">" + shared + "</sst>"});
  // value_or("") yields empty bytes if packing fails.
  return qevra::formats::open_xml::ZipInMemory(parts).value_or("");
}

// checks lines lack the workbook name, and main prefixes it when writing checks.txt.
struct Fixture {
  const char* name;
  std::string bytes;
  const char* checks;  // "<sheet name> <row> <column> <rule>" lines
};

}  // namespace

// Exits with 2 on wrong usage, 1 when a job fails or checks.txt could not be written, and 0
// otherwise.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const fs::path folder = argv[1];
  // The folder need not exist beforehand.
  fs::create_directories(folder);
  // The invoice has a date, formulas, a boolean, merged cells and a hidden sheet whose A1 is a str
  // cell with no formula. C2 joins A1 with 様, so its rule is digits+様 once A1 holds digits. The
  // strict fixture has a rich-text shared string in strict namespaces.
  const Fixture fixtures[] = {
      {"invoice",
       Workbook(
           {{"Invoice", "",
             "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" s=\"1\"><v>45383</v></c>"
             "</row><row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>鉛筆 𠮷</t></is></c>"
             "<c r=\"B2\"><v>120</v></c><c r=\"C2\" t=\"str\"><f>A1&amp;\"様\"</f>"
             "<v>株式会社サンプル様</v></c><c r=\"D2\"><f>B2*2</f><v>240</v></c>"
             "<c r=\"E2\" t=\"b\"><v>1</v></c></row>",
             "<mergeCells count=\"1\"><mergeCell ref=\"A3:B3\"/></mergeCells>"},
            {"Hidden", "hidden",
             "<row r=\"1\"><c r=\"A1\" t=\"str\"><v>隠れた名前</v></c><c r=\"B1\"><v>3.5</v>"
             "</c></row>",
             ""}},
           "<si><t>株式会社サンプル</t><rPh sb=\"0\" eb=\"2\"><t>カブシキ</t></rPh></si>", false),
       "Invoice 1 1 digits\nInvoice 1 2 same\nInvoice 2 1 digits\nInvoice 2 2 same\n"
       "Invoice 2 3 digits+様\nInvoice 2 4 same\nInvoice 2 5 same\nHidden 1 1 digits\n"
       "Hidden 1 2 same\n"},
      {"strict",
       Workbook({{"Strict", "",
                  "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\"><v>7</v></c>"
                  "<c r=\"C1\"><f>B1*6</f><v>42</v></c></row>",
                  ""}},
                "<si><r><t>厳格な</t></r><r><t>ブック</t></r></si>", true),
       "Strict 1 1 digits\nStrict 1 2 same\nStrict 1 3 same\n"},
  };
  // Opened once before the loop, so it gathers the lines of every fixture.
  std::ofstream checks(folder / "checks.txt");
  for (const Fixture& fixture : fixtures) {
    const fs::path input = folder / (std::string(fixture.name) + ".xlsx");
    // Written in binary so the zip bytes reach the file unchanged.
    std::ofstream(input, std::ios::binary) << fixture.bytes;
    if (qevra::jobs::EncryptFile(input, {.cipher = kCipher,
                                         .run_stamp = "2024-01-02_03-04-05",
                                         .variant = qevra::jobs::Variant::kBatch})
            .outcome != qevra::formats::Outcome::kDone) {
      std::fprintf(stderr, "%s: encryption failed\n", fixture.name);
      return 1;
    }
    const fs::path an_file =
        folder / ("an_" + std::string(fixture.name) + "_2024-01-02_03-04-05.xlsx");
    // Widens each byte of the ASCII fixture name into one UTF-16 unit. With the "_" prefix,
    // "invoice" yields fu_invoice_2024-02-03_04-05-06.xlsx.
    const std::u16string base(fixture.name, fixture.name + std::string(fixture.name).size());
    if (qevra::jobs::DecryptFile(an_file, base + u"_",
                                 {.cipher = kCipher, .run_stamp = "2024-02-03_04-05-06"})
            .outcome != qevra::formats::Outcome::kDone) {
      std::fprintf(stderr, "%s: decryption failed\n", fixture.name);
      return 1;
    }
    // The ge_ copy is removed, leaving the input, the an_ workbook and the fu_ workbook.
    fs::remove(folder / ("ge_" + std::string(fixture.name) + "_2024-01-02_03-04-05.xlsx"));
    std::string lines = fixture.checks;
    // Each checks string ends in '\n', so the last find returns that newline and at reaches
    // size(), ending the loop; every line is written with the fixture name in front.
    for (std::size_t at = 0; at < lines.size();) {
      const std::size_t end = lines.find('\n', at);
      checks << fixture.name << ' ' << lines.substr(at, end - at) << '\n';
      at = end + 1;
    }
  }
  // The stream's state tells whether every check line was written.
  return checks ? 0 : 1;
}
