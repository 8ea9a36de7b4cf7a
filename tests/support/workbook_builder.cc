// tests/support/workbook_builder.cc
//
// The parts of a Book, written as text.
#include "tests/support/workbook_builder.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace qevra::testing_support::workbooks {

// The relationships are joined as given; an empty list gives an empty Relationships element.
std::string Rels(const std::vector<std::string>& relationships) {
  std::string xml =
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  for (const std::string& r : relationships)
    xml += r;
  return xml + "</Relationships>";
}

// The values go into the attributes without escaping, so callers must pass text that is valid
// there.
std::string Rel(std::string_view id, std::string_view type, std::string_view target) {
  return "<Relationship Id=\"" + std::string(id) + "\" Type=\"" + std::string(type) +
         "\" Target=\"" + std::string(target) + "\"/>";
}

std::string SheetXml(std::string_view ns, std::string_view data, std::string_view extra,
                     std::string_view head) {
  std::string xml = "<worksheet xmlns=\"";
  xml += ns;
  xml += "\" xmlns:r=\"";
  // Only the strict main namespace gets the strict relationships namespace; any other `ns` gets
  // the transitional one.
  xml += ns == kStrictMain ? kStrictRelNs : kRelNs;
  xml += "\">";
  // The worksheet holds head, then sheetData, then extra, which is where Book's sheet_head and
  // sheet_extra end up.
  xml += head;
  xml += "<sheetData>";
  xml += data;
  xml += "</sheetData>";
  xml += extra;
  xml += "</worksheet>";
  return xml;
}

namespace {

// Writes `cell_formats` xf entries under a matching count. Only the second (index 1) uses custom
// number format 167, the yyyy/mm/dd date; the rest use format 0. With 4, indices 0, 2 and 3 are
// plain and 1 is the date; with 1 or fewer no date format exists.
std::string Styles(std::string_view ns, int cell_formats) {
  std::string xml = "<styleSheet xmlns=\"" + std::string(ns) +
                    "\"><numFmts count=\"1\"><numFmt numFmtId=\"167\" formatCode=\"yyyy/mm/dd\"/>"
                    "</numFmts><fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/>"
                    "</font></fonts><fills count=\"2\"><fill><patternFill patternType=\"none\"/>"
                    "</fill><fill><patternFill patternType=\"gray125\"/></fill></fills>"
                    "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/>"
                    "</border></borders><cellStyleXfs count=\"1\"><xf numFmtId=\"0\" "
                    "fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs><cellXfs count=\"" +
                    std::to_string(cell_formats) + "\">";
  for (int i = 0; i < cell_formats; ++i) {
    xml += i == 1 ? "<xf numFmtId=\"167\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" "
                    "applyNumberFormat=\"1\"/>"
                  : "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>";
  }
  return xml + "</cellXfs></styleSheet>";
}

// The prefix Override puts before each content type it is given.
constexpr std::string_view kOfficeTypes = "application/vnd.openxmlformats-officedocument.";

// The part name gets a leading slash, since an override names its part from the package root.
std::string Override(std::string_view part, std::string_view type) {
  return "<Override PartName=\"/" + std::string(part) + "\" ContentType=\"" +
         std::string(kOfficeTypes) + std::string(type) + "\"/>";
}

}  // namespace

std::vector<ZipEntry> Parts(const Book& book) {
  // Strict and transitional books differ only in these three namespaces and prefixes.
  const std::string_view ns = book.strict ? kStrictMain : kMain;
  const std::string_view rel_ns = book.strict ? kStrictRelNs : kRelNs;
  const std::string types(book.strict ? kStrictTypes : kTypes);
  std::string content_types =
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" "
      "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Default Extension=\"png\" ContentType=\"image/png\"/>" +
      Override("xl/workbook.xml", "spreadsheetml.sheet.main+xml");
  std::string workbook =
      "<workbook xmlns=\"" + std::string(ns) + "\" xmlns:r=\"" + std::string(rel_ns) + "\">";
  if (book.date1904)
    workbook += "<workbookPr date1904=\"1\"/>";
  workbook += "<sheets>";
  std::vector<std::string> rels;
  std::vector<ZipEntry> sheets;
  for (std::size_t i = 0; i < book.sheets.size(); ++i) {
    // Sheets are numbered from 1: sheet i=0 is named "Sheet1", has sheetId 1, relationship rId1
    // and part xl/worksheets/sheet1.xml.
    const std::string n = std::to_string(i + 1);
    // When names or states are shorter than sheets, the remaining sheets take the defaults.
    const std::string name = i < book.names.size() ? book.names[i] : "Sheet" + n;
    workbook += "<sheet name=\"" + name + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"";
    // An empty state string means no state attribute, as when none is given.
    if (i < book.states.size() && !book.states[i].empty())
      workbook += " state=\"" + book.states[i] + "\"";
    workbook += "/>";
    const std::string part = "xl/worksheets/sheet" + n + ".xml";
    rels.push_back(Rel("rId" + n, types + "worksheet", "worksheets/sheet" + n + ".xml"));
    content_types += Override(part, "spreadsheetml.worksheet+xml");
    // sheet_extra goes into every sheet, followed by sheet_extras[i] when sheet i has one.
    const std::string extra =
        book.sheet_extra + (i < book.sheet_extras.size() ? book.sheet_extras[i] : "");
    sheets.push_back({part, SheetXml(ns, book.sheets[i], extra, book.sheet_head)});
    // Every sheet gets the same relationships part when any relationships are given.
    if (!book.sheet_relationships.empty()) {
      sheets.push_back(
          {"xl/worksheets/_rels/sheet" + n + ".xml.rels", Rels(book.sheet_relationships)});
    }
  }
  workbook += "</sheets>" + book.workbook_extra + "</workbook>";
  std::vector<ZipEntry> parts;
  // Styles and shared strings use the ids rS and rSS, which cannot clash with the sheets' numbered
  // rId<n>.
  if (book.styles) {
    rels.push_back(Rel("rS", types + "styles", "styles.xml"));
    content_types += Override("xl/styles.xml", "spreadsheetml.styles+xml");
    parts.push_back({"xl/styles.xml", Styles(ns, book.cell_formats)});
  }
  if (!book.shared.empty()) {
    rels.push_back(Rel("rSS", types + "sharedStrings", "sharedStrings.xml"));
    content_types += Override("xl/sharedStrings.xml", "spreadsheetml.sharedStrings+xml");
    parts.push_back({"xl/sharedStrings.xml",
                     "<sst xmlns=\"" + std::string(ns) + "\">" + book.shared + "</sst>"});
  }
  // The caller's content types follow all the overrides built here, just before the closing tag.
  content_types += book.content_types + "</Types>";
  // The content types part goes first; styles and shared strings, pushed already, follow it.
  parts.insert(parts.begin(), {"[Content_Types].xml", content_types});
  parts.push_back(
      {"_rels/.rels", Rels({Rel("rId1", types + "officeDocument", "xl/workbook.xml")})});
  parts.push_back({"xl/workbook.xml", workbook});
  parts.push_back({"xl/_rels/workbook.xml.rels", Rels(rels)});
  // The order is now content types, styles, shared strings, _rels/.rels, workbook, its
  // relationships, then each sheet followed by its relationships part.
  for (ZipEntry& sheet : sheets)
    parts.push_back(std::move(sheet));
  // Extra parts come last and are not checked against the built names; a duplicate name makes
  // libzip refuse the add, so Zip aborts. WithPart replaces a built part instead.
  for (const ZipEntry& extra : book.extra_parts)
    parts.push_back(extra);
  return parts;
}

std::string Zip(const std::vector<ZipEntry>& parts) {
  std::optional<std::string> bytes = ZipArchive(parts);
  if (!bytes) {
    std::fprintf(stderr, "the workbook builder's parts do not zip\n");
    // ZipArchive has printed the refused step on stderr already; abort ends the run at once
    // without exit handlers.
    std::abort();
  }
  return std::move(*bytes);
}

// Every entry of that name is replaced; when none matches, the entry is appended after all the
// others.
std::string WithPart(const Book& book, const std::string& name, const std::string& bytes) {
  std::vector<ZipEntry> parts = Parts(book);
  bool replaced = false;
  for (ZipEntry& part : parts) {
    if (part.name == name) {
      part.bytes = bytes;
      replaced = true;
    }
  }
  if (!replaced)
    parts.push_back({name, bytes});
  return Zip(parts);
}

// Letters count in base 26 with no zero digit, so both the digit and the carry use c - 1. Column
// 27: (26 % 26) gives 'A', then c = 26 / 26 = 1 gives 'A', so "AA"; 28 gives "AB". A column of 0
// or less gives no letters, only the row.
std::string CellRef(int row, int column) {
  std::string letters;
  for (int c = column; c > 0; c = (c - 1) / 26)
    letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
  return letters + std::to_string(row);
}

}  // namespace qevra::testing_support::workbooks
