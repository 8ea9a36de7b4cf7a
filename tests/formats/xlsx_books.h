// tests/formats/xlsx_books.h
//
// Workbooks for the Excel tests, zipped from XML written out in the tests themselves: a
// Book names what a case is about (its sheets' rows, shared strings, styles) and Bytes
// zips it with the usual parts in the usual places.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "formats/open_xml_package.h"

namespace qevra::formats::xlsx_books {

// Transitional namespaces, paired with strict ones below; Parts takes one whole set by
// Book::strict.
inline constexpr std::string_view kMain =
    "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline constexpr std::string_view kStrictMain = "http://purl.oclc.org/ooxml/spreadsheetml/main";
inline constexpr std::string_view kRelNs =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline constexpr std::string_view kStrictRelNs =
    "http://purl.oclc.org/ooxml/officeDocument/relationships";
// Ends in a slash. Parts appends worksheet, styles, sharedStrings or officeDocument to form each
// relationship type.
inline constexpr std::string_view kTypes =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
inline constexpr std::string_view kStrictTypes =
    "http://purl.oclc.org/ooxml/officeDocument/relationships/";

// Wraps Relationship elements already built. The package namespace is the same for strict and
// transitional books.
inline std::string Rels(const std::vector<std::string>& relationships) {
  std::string xml =
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  for (const std::string& r : relationships)
    xml += r;
  return xml + "</Relationships>";
}

// Values go in unescaped, so ids, types and targets must hold no quote, ampersand or angle
// bracket.
inline std::string Rel(std::string_view id, std::string_view type, std::string_view target) {
  return "<Relationship Id=\"" + std::string(id) + "\" Type=\"" + std::string(type) +
         "\" Target=\"" + std::string(target) + "\"/>";
}

// A workbook's shape: its sheets' sheetData contents (and their states), its shared
// strings' items and its styles' cell formats; zipped in the usual places.
struct Book {
  // Each entry is the inner XML of one sheet's sheetData; entry i becomes Sheet(i+1) with
  // rId(i+1).
  std::vector<std::string> sheets;
  // Parallel to sheets and may be shorter. A missing or empty entry writes no state attribute.
  std::vector<std::string> states = {};
  // The si items. When empty, neither the part nor its relationship is written.
  std::string shared = "";
  // Count of identical xf entries, so style indexes 0 to cell_formats-1 exist: 0..3 by default.
  int cell_formats = 4;
  bool strict = false;
  std::string sheet_extra = "";     // after sheetData, in every sheet
  std::string workbook_extra = "";  // after sheets
};

inline std::string SheetXml(std::string_view ns, std::string_view data, std::string_view extra) {
  return "<worksheet xmlns=\"" + std::string(ns) + "\"><sheetData>" + std::string(data) +
         "</sheetData>" + std::string(extra) + "</worksheet>";
}

inline std::vector<open_xml::ZipPart> Parts(const Book& book) {
  // One flag picks every namespace and type prefix, so a book is never part strict.
  const std::string_view ns = book.strict ? kStrictMain : kMain;
  const std::string_view rel_ns = book.strict ? kStrictRelNs : kRelNs;
  const std::string types(book.strict ? kStrictTypes : kTypes);
  std::string workbook = "<workbook xmlns=\"" + std::string(ns) + "\" xmlns:r=\"" +
                         std::string(rel_ns) + "\"><sheets>";
  std::vector<std::string> rels;
  std::vector<open_xml::ZipPart> parts;
  for (std::size_t i = 0; i < book.sheets.size(); ++i) {
    // The number is shared by name, sheetId, r:id and target. The second sheet is Sheet2, sheetId
    // 2, rId2 and worksheets/sheet2.xml, resolved against xl/.
    const std::string n = std::to_string(i + 1);
    workbook += "<sheet name=\"Sheet" + n + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"";
    if (i < book.states.size() && !book.states[i].empty())
      workbook += " state=\"" + book.states[i] + "\"";
    workbook += "/>";
    rels.push_back(Rel("rId" + n, types + "worksheet", "worksheets/sheet" + n + ".xml"));
    parts.push_back(
        {"xl/worksheets/sheet" + n + ".xml", SheetXml(ns, book.sheets[i], book.sheet_extra)});
  }
  workbook += "</sheets>" + book.workbook_extra + "</workbook>";
  std::string styles = "<styleSheet xmlns=\"" + std::string(ns) + "\"><cellXfs>";
  for (int i = 0; i < book.cell_formats; ++i)
    styles += "<xf numFmtId=\"0\"/>";
  styles += "</cellXfs></styleSheet>";
  // The ids rS and rSS cannot clash with any rIdN of a sheet.
  rels.push_back(Rel("rS", types + "styles", "styles.xml"));
  parts.push_back({"xl/styles.xml", styles});
  if (!book.shared.empty()) {
    rels.push_back(Rel("rSS", types + "sharedStrings", "sharedStrings.xml"));
    parts.push_back({"xl/sharedStrings.xml",
                     "<sst xmlns=\"" + std::string(ns) + "\">" + book.shared + "</sst>"});
  }
  // rId1 here lives in the package's own rels part, apart from the workbook's rels, so it does not
  // collide with the first sheet's rId1.
  parts.push_back(
      {"_rels/.rels", Rels({Rel("rId1", types + "officeDocument", "xl/workbook.xml")})});
  parts.push_back({"xl/workbook.xml", workbook});
  parts.push_back({"xl/_rels/workbook.xml.rels", Rels(rels)});
  return parts;
}

// A failed zip records a non-fatal test failure and returns empty bytes, so the calling test
// carries on and fails on what it reads.
inline std::string Zip(const std::vector<open_xml::ZipPart>& parts) {
  std::optional<std::string> bytes = open_xml::ZipInMemory(parts);
  EXPECT_TRUE(bytes.has_value());
  return bytes.value_or("");
}

inline std::string Bytes(const Book& book) {
  return Zip(Parts(book));
}

// The same parts with `name` replaced by `bytes` (or added).
inline std::string WithPart(const Book& book, const std::string& name, const std::string& bytes) {
  std::vector<open_xml::ZipPart> parts = Parts(book);
  // Every part of that name is replaced. When none matches, the part is appended after the usual
  // ones.
  bool replaced = false;
  for (open_xml::ZipPart& part : parts) {
    if (part.name == name) {
      part.bytes = bytes;
      replaced = true;
    }
  }
  if (!replaced)
    parts.push_back({name, bytes});
  return Zip(parts);
}

}  // namespace qevra::formats::xlsx_books
