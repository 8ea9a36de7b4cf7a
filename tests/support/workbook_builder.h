// tests/support/workbook_builder.h
//
// The one way the tests, fuzz targets and benchmarks build an Excel workbook: a Book names
// what a case is about (its sheets' cells and what surrounds them, shared strings, styles,
// extra parts) and Bytes zips it with the usual parts in the usual places, content types
// included, so that a spreadsheet program opens it too. Parts gives the entries before
// they are zipped, for a case that moves or breaks one of them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tests/support/zip_builder.h"

namespace qevra::testing_support::workbooks {

inline constexpr std::string_view kMain =
    "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline constexpr std::string_view kStrictMain = "http://purl.oclc.org/ooxml/spreadsheetml/main";
inline constexpr std::string_view kRelNs =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline constexpr std::string_view kStrictRelNs =
    "http://purl.oclc.org/ooxml/officeDocument/relationships";
inline constexpr std::string_view kTypes =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
inline constexpr std::string_view kStrictTypes =
    "http://purl.oclc.org/ooxml/officeDocument/relationships/";

// A relationships part of `relationships` (each made by Rel).
std::string Rels(const std::vector<std::string>& relationships);
std::string Rel(std::string_view id, std::string_view type, std::string_view target);

// A workbook's shape. Sheet i (from 0) is xl/worksheets/sheet<i+1>.xml, named
// names[i] or "Sheet<i+1>", with states[i] when given.
struct Book {
  std::vector<std::string> sheets;  // each sheet's sheetData content
  std::vector<std::string> states = {};
  std::vector<std::string> names = {};  // UTF-8, written as they are (escape & < ")
  std::string shared = "";              // the shared strings' items; no part when empty
  int cell_formats = 4;  // cell formats of the styles part; the second is a date (yyyy/mm/dd)
  bool styles = true;    // whether there is a styles part
  bool strict = false;
  bool date1904 = false;
  std::string sheet_head = "";                 // before sheetData, in every sheet
  std::string sheet_extra = "";                // after sheetData, in every sheet
  std::vector<std::string> sheet_extras = {};  // then after sheetData, in sheet i
  std::string workbook_extra = "";             // after sheets
  // Relationships of every sheet (xl/worksheets/_rels/sheet<n>.xml.rels), and parts
  // added as they are, with their content types ("<Override .../>" or "<Default .../>").
  std::vector<std::string> sheet_relationships = {};
  std::vector<ZipEntry> extra_parts = {};
  std::string content_types = "";
};

// A worksheet part of `data` in namespace `ns`, with `head` before and `extra` after it.
std::string SheetXml(std::string_view ns, std::string_view data, std::string_view extra,
                     std::string_view head = "");

std::vector<ZipEntry> Parts(const Book& book);

// The zipped entries. Aborts, with libzip's message, when libzip refuses them: a test
// must never take a builder's fault for the reader's.
std::string Zip(const std::vector<ZipEntry>& parts);

inline std::string Bytes(const Book& book) {
  return Zip(Parts(book));
}

// The book's parts with entry `name` replaced by `bytes` (or added).
std::string WithPart(const Book& book, const std::string& name, const std::string& bytes);

// Cell `column` (1-based) of row `row` as a reference ("B12").
std::string CellRef(int row, int column);

}  // namespace qevra::testing_support::workbooks
