// tests/cli/cli_samples.cc
//
// The samples of the kinds: a text and a CSV file as Notepad and Excel save them in UTF-8,
// and the smallest Word document and workbook a reader must take, with text in two places.
#include "tests/cli/cli_samples.h"

#include <optional>

#include "formats/open_xml_package.h"

namespace qevra::cli_test {
namespace {

// An empty string comes back if ZipInMemory yields no archive, so a failed build shows up as an
// unreadable sample rather than an exception.
std::string Zip(const std::vector<formats::open_xml::ZipPart>& parts) {
  return formats::open_xml::ZipInMemory(parts).value_or("");
}

constexpr char kRelationships[] =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
// This relationship type is the one the package's root _rels/.rels uses to point at the main part:
// word/document.xml in Word(), xl/workbook.xml in Workbook().
constexpr char kOfficeDocument[] =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";

// Builds [Content_Types].xml. It always declares the rels and xml extensions by default, then
// appends the caller's Override elements for parts that need a more specific content type.
std::string Types(const std::string& overrides) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
         "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"rels\" "
         "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
         "<Default Extension=\"xml\" ContentType=\"application/xml\"/>" +
         overrides + "</Types>";
}

// Starts with the UTF-8 byte order mark and ends each line with CRLF, so a reader must strip the
// mark and both line-end bytes to get the two lines.
std::string Text() {
  return "\xEF\xBB\xBF見積書\r\n合計 1,200円\r\n";
}

// The third field is quoted because it holds a comma, so a reader that splits on every comma would
// see four fields instead of three.
std::string Csv() {
  return "\xEF\xBB\xBF品名,数量,備考\r\nりんご,3,\"赤い, 甘い\"\r\n";
}

// The empty paragraph between the two text paragraphs checks that text is found in more than one
// place, past a paragraph with no run.
std::string Word() {
  return Zip({
      {"[Content_Types].xml",
       Types("<Override PartName=\"/word/document.xml\" ContentType=\"application/"
             "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>")},
      {"_rels/.rels", std::string(kRelationships) + "<Relationship Id=\"rId1\" Type=\"" +
                          kOfficeDocument + "\" Target=\"word/document.xml\"/></Relationships>"},
      {"word/document.xml",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
       "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
       "<w:body><w:p><w:r><w:t>見積書</w:t></w:r></w:p><w:p/>"
       "<w:p><w:r><w:t>合計 1,200円</w:t></w:r></w:p></w:body></w:document>"},
  });
}

// Cell B1 holds the number 3 with no t attribute, so only A1 and A2 carry text; the sheet is
// reached through the workbook's rId1 relationship.
std::string Workbook() {
  constexpr char kMain[] = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
  constexpr char kTypesPrefix[] =
      "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  return Zip({
      {"[Content_Types].xml",
       Types("<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/"
             "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
             "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"application/"
             "vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
             "<Override PartName=\"/xl/styles.xml\" ContentType=\"application/"
             "vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>")},
      {"_rels/.rels", std::string(kRelationships) + "<Relationship Id=\"rId1\" Type=\"" +
                          kOfficeDocument + "\" Target=\"xl/workbook.xml\"/></Relationships>"},
      {"xl/workbook.xml",
       std::string("<workbook xmlns=\"") + kMain +
           "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
           "<sheets><sheet name=\"見積\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels",
       std::string(kRelationships) + "<Relationship Id=\"rId1\" Type=\"" + kTypesPrefix +
           "worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" Type=\"" +
           kTypesPrefix + "styles\" Target=\"styles.xml\"/></Relationships>"},
      {"xl/styles.xml", std::string("<styleSheet xmlns=\"") + kMain +
                            "\"><cellXfs count=\"1\"><xf numFmtId=\"0\"/></cellXfs></styleSheet>"},
      {"xl/worksheets/sheet1.xml",
       std::string("<worksheet xmlns=\"") + kMain +
           "\"><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>品名</t></is></c>"
           "<c r=\"B1\"><v>3</v></c></row><row r=\"2\"><c r=\"A2\" t=\"inlineStr\">"
           "<is><t>りんご</t></is></c></row></sheetData></worksheet>"},
  });
}

// Registration happens during static initialisation; because && short-circuits, a failed Add stops
// the later kinds from being added.
const bool kAdded = CliSamples::Instance().Add(u".txt", {&Text}) &&
                    CliSamples::Instance().Add(u".csv", {&Csv}) &&
                    CliSamples::Instance().Add(u".docx", {&Word}) &&
                    CliSamples::Instance().Add(u".xlsx", {&Workbook});

}  // namespace
}  // namespace qevra::cli_test
