// formats/xlsx_common.h
//
// What the Excel reader (xlsx_reader.h) and writer (xlsx_writer.h) share: the caps of a
// workbook, the records a read gives and a write takes, and in namespace xlsx the
// grammar both keep (cell references and ranges, the values and attributes carried, the
// two flavours' namespaces) and the _xHHHH_ escapes of cell text.
//
// Reading keeps, besides the texts and where they stand, what the writer carries through
// fixed lists: sheet names, order and visibility, how many cells hold numbers, booleans,
// errors, dates or formulas (the writer takes those, every cell's position and style and
// the rows' attributes from a second pass over the sheets: no read holds a sheet's cells),
// column widths, merged ranges, the
// 1904 date system, defined names (print titles and areas among them), the original
// styles and theme parts once they parse, and what holds no text of a sheet's views,
// filter, conditional formats, validations and page setup (xlsx_kept.h), and pictures
// from drawings that place nothing else (xlsx_drawing.h). Nothing else is read or
// carried: comments, charts, shapes and text boxes, tables (their cells stay), pivot
// tables, links, filter criteria, text rules and list validations, headers and footers,
// document properties, furigana readings and rich runs are dropped.
//
// No Qt, no I/O.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/open_xml_package.h"

namespace qevra::formats {

// Sheets of one workbook, counted in its workbook part before any sheet is read.
inline constexpr std::size_t kMaxXlsxSheets = 256;
// What a read keeps of the workbook's sheets besides the text cells: the column ranges,
// the merged ranges and the elements carried of views, filters, formats, validations and
// page setup. Cells and rows are never kept: the writer goes through the sheets again.
inline constexpr std::size_t kMaxXlsxStoredRanges = 250'000;
// Entries of the shared-string table, and the UTF-8 bytes of their texts together.
inline constexpr std::size_t kMaxXlsxSharedStrings = 1'048'576;
inline constexpr std::size_t kMaxXlsxSharedTextBytes = std::size_t{8} << 20;
// UTF-16 code units of all text cells together (a shared string counts for each cell
// that uses it). An an_ workbook holds at most about 400,000 digits.
inline constexpr std::size_t kMaxXlsxTextUnits = std::size_t{8} << 20;
// Bytes inflated: each part, and the whole workbook together.
inline constexpr std::uint64_t kXlsxWorkbookPartCap = std::uint64_t{4} << 20;
inline constexpr std::uint64_t kXlsxStylesPartCap = std::uint64_t{8} << 20;
inline constexpr std::uint64_t kXlsxSheetPartCap = std::uint64_t{128} << 20;
inline constexpr std::uint64_t kXlsxDrawingPartCap = std::uint64_t{4} << 20;
inline constexpr std::uint64_t kXlsxPictureCap = std::uint64_t{32} << 20;
// Pictures carried over the whole workbook; any more are dropped.
inline constexpr std::size_t kMaxXlsxPictures = 1'000;
// Bytes a read inflates over the whole workbook.
inline constexpr std::uint64_t kXlsxBudget = std::uint64_t{192} << 20;
// Characters of one formula, as Excel limits them.
inline constexpr std::size_t kMaxXlsxFormula = 8'192;
// Characters of one cell, as Excel limits them: a cell whose digits would pass it
// cannot be encrypted.
inline constexpr std::size_t kMaxXlsxCellCharacters = 32'767;

// An attribute carried as it was read (its value checked against a small grammar).
struct XlsxAttribute {
  std::string name;
  std::string value;

  bool operator==(const XlsxAttribute&) const = default;
};
using XlsxAttributes = std::vector<XlsxAttribute>;

enum class XlsxCellKind {
  kEmpty,    // a style only, or a formula's text result that is recomputed
  kText,     // a text unit: workbook.texts[unit]
  kValue,    // a number, boolean, error or ISO date: `type` and `value` as stored
  kFormula,  // `formula` with `formula_attributes`; a number, boolean or error result kept
};

struct XlsxCell {
  std::uint32_t row = 0;     // 1-based
  std::uint32_t column = 0;  // 1-based
  std::string style;         // the cell's style index, empty for the default
  XlsxCellKind kind = XlsxCellKind::kEmpty;
  std::string type;   // kValue, kFormula: the value's type ("" for a number, "b", "e", "d")
  std::string value;  // kValue, kFormula: the stored value; empty for a formula without one
  std::string formula;
  XlsxAttributes formula_attributes;
  std::size_t unit = 0;

  bool operator==(const XlsxCell&) const = default;
};

// A row that carries attributes besides its number (height, hidden, style ...).
struct XlsxRow {
  std::uint32_t row = 0;
  XlsxAttributes attributes;

  bool operator==(const XlsxRow&) const = default;
};

// An element carried as it was read, through fixed lists of names (xlsx_kept.h): its
// kept attributes, its kept children, or its content when that is a number.
struct XlsxElement {
  std::string name;
  XlsxAttributes attributes;
  std::string text;
  std::vector<XlsxElement> children;

  bool operator==(const XlsxElement&) const = default;
};

// A part of the read package that the writer copies as it is stored there (its compressed
// bytes, never inflated again): the styles and theme parts, a picture's image. Two are
// equal when their checksums and sizes are, whatever package holds them.
struct XlsxStoredPart {
  open_xml::Package::Item item = 0;
  std::uint32_t crc = 0;
  std::uint64_t size = 0;

  bool operator==(const XlsxStoredPart& other) const {
    return crc == other.crc && size == other.size;
  }
};

// A picture of a sheet's drawing (xlsx_drawing.h): how it is anchored, and its image.
struct XlsxPicture {
  std::string anchor;                // "twoCellAnchor", "oneCellAnchor" or "absoluteAnchor"
  XlsxAttributes anchor_attributes;  // editAs
  std::vector<XlsxElement> place;    // from, to, ext and pos, with their numbers
  XlsxStoredPart image;              // the image part
  std::string extension;             // of the image part's name, in lower case

  bool operator==(const XlsxPicture&) const = default;
};

struct XlsxSheet {
  std::string name;                     // UTF-8
  std::string state;                    // "" (visible), "hidden" or "veryHidden"
  XlsxAttributes format;                // sheetFormatPr
  std::vector<XlsxAttributes> columns;  // each col
  std::size_t value_cells = 0;          // numbers, dates, booleans, errors and formulas
  std::vector<std::string> merges;      // "A1:C1"
  std::vector<XlsxElement> kept;        // views, filter range, formats, validations, page setup
  std::vector<XlsxPicture> pictures;

  bool operator==(const XlsxSheet&) const = default;
};

// Where a text unit stands: its sheet's index, row and column (1-based).
struct XlsxTextCell {
  std::size_t sheet = 0;
  std::uint32_t row = 0;
  std::uint32_t column = 0;

  bool operator==(const XlsxTextCell&) const = default;
};

struct XlsxDefinedName {
  XlsxAttributes attributes;
  std::string text;

  bool operator==(const XlsxDefinedName&) const = default;
};

// The open package a workbook was read from; `bytes` holds what it reads when it was read
// from memory, and is never changed after.
struct XlsxSource {
  std::string bytes;
  std::optional<open_xml::Package> package;
  std::uint64_t read_bytes = 0;  // what the read inflated, given back for each later pass
};

// A workbook as read: its layout and its text units in reading order (sheet, then row,
// then column; hidden sheets, rows and columns included).
struct XlsxWorkbook {
  bool strict = false;  // Strict namespaces, kept when written
  bool date1904 = false;
  std::vector<XlsxSheet> sheets;
  std::vector<XlsxDefinedName> names;
  std::optional<XlsxStoredPart> styles;  // the styles part as it was, once it parsed
  std::optional<XlsxStoredPart> theme;
  std::vector<std::u16string> texts;
  std::vector<XlsxTextCell> text_cells;  // one for each text unit
  // The package read, open, which the stored parts above are copied from (with the bytes
  // it reads when it was read from memory); shared by copies of the workbook. Used by one
  // thread at a time, as a package is.
  std::shared_ptr<XlsxSource> source;

  // Cells left as they are: numbers, dates, booleans, errors and formulas.
  std::size_t ValueCells() const;
};

namespace xlsx {

inline constexpr std::uint32_t kMaxRow = 1'048'576;
inline constexpr std::uint32_t kMaxColumn = 16'384;
inline constexpr std::size_t kMaxNameLength = 31;  // of a sheet, in UTF-16 code units
inline constexpr std::size_t kMaxValueLength = 32;
inline constexpr std::size_t kMaxIsoDateLength = 64;
inline constexpr std::size_t kMaxDefinedNames = 4'096;  // carried; any more are dropped

// Markup of one part: a cell takes two elements (c and v) or three (with f), so a sheet
// holds up to about 1.9 million cells of values.
inline constexpr open_xml::MarkupCaps kPartMarkup = {
    .elements = 4'000'000, .attributes = 4'000'000, .attributes_per_element = 1'000};

// The two flavours: the namespaces of the main markup and of relationship ids, and the
// start of the relationship types.
struct Flavour {
  std::string_view main;
  std::string_view relationships;
  std::string_view types;
};
inline constexpr Flavour kTransitional = {
    .main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main",
    .relationships = "http://schemas.openxmlformats.org/officeDocument/2006/relationships",
    .types = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"};
inline constexpr Flavour kStrict = {
    .main = "http://purl.oclc.org/ooxml/spreadsheetml/main",
    .relationships = "http://purl.oclc.org/ooxml/officeDocument/relationships",
    .types = "http://purl.oclc.org/ooxml/officeDocument/relationships/"};
inline constexpr std::string_view kMacroSheetType =
    "http://schemas.microsoft.com/office/2006/relationships/xlMacrosheet";

// The attributes carried, each checked by IsPlainValue: of sheetFormatPr, col, row and f.
inline constexpr std::array<std::string_view, 7> kFormatAttributes = {
    "baseColWidth", "defaultColWidth", "defaultRowHeight", "customHeight",
    "zeroHeight",   "outlineLevelRow", "outlineLevelCol"};
inline constexpr std::array<std::string_view, 9> kColumnAttributes = {
    "min",   "max",     "width",        "customWidth", "hidden",
    "style", "bestFit", "outlineLevel", "collapsed"};
inline constexpr std::array<std::string_view, 7> kRowAttributes = {
    "ht", "customHeight", "hidden", "s", "customFormat", "outlineLevel", "collapsed"};
inline constexpr std::array<std::string_view, 12> kFormulaAttributes = {
    "t", "ref", "si", "aca", "ca", "dt2D", "dtr", "del1", "del2", "r1", "r2", "bx"};

// Whether `uri` is the main namespace of either flavour.
bool IsMain(std::string_view uri);

// Whether the relationship type `type` is `name` ("worksheet") in either flavour.
bool IsType(std::string_view type, std::string_view name);

// 1 to `most` ASCII digits.
bool IsDigits(std::string_view text, std::size_t most);

// The value of IsDigits text (at most 19 digits).
std::uint64_t DigitsValue(std::string_view digits);

// An attribute value the writer may carry: short, of letters, digits and ".+-:$" (a
// number, a flag, a cell reference or range).
bool IsPlainValue(std::string_view value);

// -?(\d+(\.\d*)?|\.\d+)([eE][-+]?\d+)?
bool IsNumber(std::string_view text);

// "B12" as row and column; nothing unless it is [A-Z]{1,3}[1-9][0-9]{0,6} on the grid.
std::optional<std::pair<std::uint32_t, std::uint32_t>> ParseCellRef(std::string_view ref);

struct Range {
  std::uint32_t top = 0, left = 0, bottom = 0, right = 0;
};

// "A1:C3" or "B2"; nothing unless both corners are on the grid and in order.
std::optional<Range> ParseRange(std::string_view ref);

// "B12" for row 12, column 2.
std::string CellRef(std::uint32_t row, std::uint32_t column);

// Whether `formula` names something outside the workbook's cells (a table's structured
// reference, another workbook): a "[" outside its string literals.
bool HasBracketOutsideLiterals(std::string_view formula);

// The text of a t element: its UTF-8 with every _xHHHH_ decoded to the code unit HHHH,
// a lone surrogate included (spreadsheet programs read it so). Nothing for bad UTF-8.
std::optional<std::u16string> DecodeCellText(std::string_view utf8);

// A cell's text as the content of a t element: &, < and > as entities; CR, the other
// controls but tab and LF, U+FFFE and U+FFFF as _xHHHH_; a literal _xHHHH_ kept as
// _x005F_xHHHH_; a lone surrogate as its escape, as it was read.
void AppendCellText(std::u16string_view text, std::string& out);

}  // namespace xlsx
}  // namespace qevra::formats
