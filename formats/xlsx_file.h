// formats/xlsx_file.h
//
// Excel workbooks (.xlsx): reading the text cells of every sheet, and building a new
// workbook that carries the original's layout with other texts in those cells.
//
// Reading keeps, besides the texts, what the writer carries through fixed lists: sheet
// names, order and visibility, every cell's position and style, numbers, booleans,
// errors, dates and formulas as stored, column widths, row heights, merged ranges, the
// 1904 date system, defined names, and the original styles and theme parts once they
// parse. Nothing else is read or carried: comments, pictures, charts, tables (their cells
// stay), pivot tables, links, validation, conditional formats, headers and footers,
// document properties, furigana readings and rich runs are dropped.
//
// Hostile packages are refused within the caps below, beside the package guard of
// open_xml_package.h. No Qt. Safe to call from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace qevra::formats {

// Sheets of one workbook, counted in its workbook part before any sheet is read.
inline constexpr std::size_t kMaxXlsxSheets = 256;
// Cells stored over the whole workbook (styled empty cells included), with the rows that
// carry attributes, the column ranges and the merged ranges.
inline constexpr std::size_t kMaxXlsxStoredCells = 250'000;
// Entries of the shared-string table, and the UTF-8 bytes of their texts together.
inline constexpr std::size_t kMaxXlsxSharedStrings = 1'048'576;
inline constexpr std::size_t kMaxXlsxSharedTextBytes = std::size_t{8} << 20;
// UTF-16 code units of all text cells together (a shared string counts for each cell
// that uses it). An an_ workbook holds at most about 400,000 digits.
inline constexpr std::size_t kMaxXlsxTextUnits = std::size_t{8} << 20;
// Bytes inflated: each part, and the whole workbook together.
inline constexpr std::uint64_t kXlsxWorkbookPartCap = std::uint64_t{4} << 20;
inline constexpr std::uint64_t kXlsxStylesPartCap = std::uint64_t{8} << 20;
inline constexpr std::uint64_t kXlsxSheetPartCap = std::uint64_t{32} << 20;
inline constexpr std::uint64_t kXlsxBudget = std::uint64_t{128} << 20;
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

struct XlsxSheet {
  std::string name;                     // UTF-8
  std::string state;                    // "" (visible), "hidden" or "veryHidden"
  XlsxAttributes format;                // sheetFormatPr
  std::vector<XlsxAttributes> columns;  // each col
  std::vector<XlsxRow> rows;
  std::vector<XlsxCell> cells;      // in row, then column order
  std::vector<std::string> merges;  // "A1:C1"

  bool operator==(const XlsxSheet&) const = default;
};

struct XlsxDefinedName {
  XlsxAttributes attributes;
  std::string text;

  bool operator==(const XlsxDefinedName&) const = default;
};

// A workbook as read: its layout and its text units in reading order (sheet, then row,
// then column; hidden sheets, rows and columns included).
struct XlsxWorkbook {
  bool strict = false;  // Strict namespaces, kept when written
  bool date1904 = false;
  std::vector<XlsxSheet> sheets;
  std::vector<XlsxDefinedName> names;
  std::optional<std::string> styles;  // the styles part as it was, once it parsed
  std::optional<std::string> theme;
  std::vector<std::u16string> texts;

  // Cells left as they are: numbers, dates, booleans, errors and formulas.
  std::size_t ValueCells() const;
};

enum class XlsxStatus {
  kRead,
  kUnreadable,   // not a workbook, malformed, hostile or over a cap
  kOleFile,      // a password-protected workbook or an old .xls under this name
  kTooMuchText,  // more text than kMaxXlsxSharedTextBytes or kMaxXlsxTextUnits
  kStopped,
};

struct XlsxRead {
  XlsxStatus status = XlsxStatus::kUnreadable;
  XlsxWorkbook workbook;
};

// Reads the workbook at `path`, or held in `bytes`. A stop request ends the read soon
// after it is made, with kStopped.
XlsxRead ReadXlsx(const std::filesystem::path& path, const std::stop_token& stop = {});
XlsxRead ReadXlsxFromBytes(std::string_view bytes, const std::stop_token& stop = {});

// The bytes of a new workbook with `layout`'s sheets and cells, each text cell holding
// texts[unit] as an inline string. `an_file` switches Excel's number-stored-as-text
// warning off in every sheet. Nothing when `texts` does not match the layout's text cells
// or a text holds a lone surrogate.
std::optional<std::string> BuildXlsx(const XlsxWorkbook& layout,
                                     std::span<const std::u16string> texts, bool an_file);

}  // namespace qevra::formats
