// tests/kinds/xlsx_samples.cc
//
// The Excel kind's sample: a workbook of two sheets, the first with text cells at A1 and
// C2 and a number at B1, the second with a text cell at B1; and a file with the suffix
// that is no package at all.
#include "tests/support/kind_samples.h"
#include "tests/support/zip_builder.h"

namespace qevra::testing {
namespace {

// Builds the package by hand: the content types, a package relationship to the workbook, a
// workbook naming two sheets by the ids s1 and s2, and the workbook's relationships mapping those
// ids to one.xml and two.xml.
std::string SmallWorkbook() {
  const std::string main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
  const std::string relationships =
      "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  // Wraps relationship elements in the package relationships root element.
  const auto rels = [](const std::string& inner) {
    return "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
           "relationships\">" +
           inner + "</Relationships>";
  };
  // Each Type is the officeDocument relationships namespace plus `type`, e.g. rel("s1",
  // "worksheet", "one.xml") gives Type ".../relationships/worksheet" with target one.xml.
  const auto rel = [&](const char* id, const char* type, const char* target) {
    return std::string("<Relationship Id=\"") + id + "\" Type=\"" + relationships + "/" + type +
           "\" Target=\"" + target + "\"/>";
  };
  // Writes the text as an inline string cell, so the package needs no shared strings part.
  const auto text = [](const char* ref, const char* utf8) {
    return std::string("<c r=\"") + ref + "\" t=\"inlineStr\"><is><t>" + utf8 + "</t></is></c>";
  };
  const std::string sheet = "application/vnd.openxmlformats-officedocument.spreadsheetml.";
  // Overrides give the workbook and both sheets their spreadsheet content types; any other .xml
  // part takes the application/xml default.
  const std::string types =
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" "
      "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Override PartName=\"/xl/workbook.xml\" ContentType=\"" +
      sheet +
      "sheet.main+xml\"/>"
      "<Override PartName=\"/xl/one.xml\" ContentType=\"" +
      sheet +
      "worksheet+xml\"/>"
      "<Override PartName=\"/xl/two.xml\" ContentType=\"" +
      sheet + "worksheet+xml\"/></Types>";
  // The first sheet has text at A1 and C2 and the number 5 at B1; the second has text at B1.
  const std::optional<std::string> bytes = testing_support::ZipArchive({
      {.name = "[Content_Types].xml", .bytes = types},
      {.name = "_rels/.rels", .bytes = rels(rel("r", "officeDocument", "xl/workbook.xml"))},
      {.name = "xl/workbook.xml",
       .bytes = "<workbook xmlns=\"" + main + "\" xmlns:r=\"" + relationships +
                "\"><sheets><sheet name=\"a\" sheetId=\"1\" r:id=\"s1\"/>"
                "<sheet name=\"b\" sheetId=\"2\" r:id=\"s2\"/></sheets></workbook>"},
      {.name = "xl/_rels/workbook.xml.rels",
       .bytes = rels(rel("s1", "worksheet", "one.xml") + rel("s2", "worksheet", "two.xml"))},
      {.name = "xl/one.xml",
       .bytes = "<worksheet xmlns=\"" + main + "\"><sheetData><row r=\"1\">" +
                text("A1", "\xE5\x93\x81\xE5\x90\x8D") /* 品名 */ +
                "<c r=\"B1\"><v>5</v></c></row><row r=\"2\">" + text("C2", "total") +
                "</row></sheetData></worksheet>"},
      {.name = "xl/two.xml",
       .bytes = "<worksheet xmlns=\"" + main + "\"><sheetData><row r=\"1\">" +
                text("B1", "\xE5\x82\x99\xE8\x80\x83") /* 備考 */ +
                "</row></sheetData></worksheet>"},
  });
  // An empty string results if the archive could not be built.
  return bytes.value_or("");
}

// The number at B1 is not among the expected texts; only the three text cells are, in sheet order.
const bool kAdded =
    KindSamples::Instance().Add(u".xlsx", {.bytes = SmallWorkbook(),
                                           .texts = {u"品名", u"total", u"備考"},
                                           .unreadable = "This is plain text, not a package.",
                                           .unreadable_outcome = formats::Outcome::kWordReadError,
                                           .unreadable_an_outcome = formats::Outcome::kReadError});

}  // namespace
}  // namespace qevra::testing
