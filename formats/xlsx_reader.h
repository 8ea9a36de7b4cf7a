// formats/xlsx_reader.h
//
// Reading Excel workbooks (.xlsx): the text cells of every sheet, with what the writer
// carries (xlsx_common.h). Hostile packages are refused within the caps of
// xlsx_common.h, beside the package guard of open_xml_package.h.
//
// No Qt. Safe to call from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stop_token>
#include <string>
#include <string_view>

#include "formats/outcome.h"
#include "formats/xlsx_common.h"

namespace qevra::formats {

// A workbook as read, or why there is none: kWordReadError when it is not a workbook, is
// malformed, hostile or over a cap; kPasswordOrOldFormat for a compound file (a
// password-protected workbook or an old .xls under this name); kTooManyCharacters for
// more text than kMaxXlsxSharedTextBytes or kMaxXlsxTextUnits; kStopped soon after a stop
// request.
using XlsxRead = Result<XlsxWorkbook>;

// Reads the workbook at `path`, or held in `bytes`.
[[nodiscard]] XlsxRead ReadXlsx(const std::filesystem::path& path,
                                const std::stop_token& stop = {});
[[nodiscard]] XlsxRead ReadXlsxFromBytes(std::string_view bytes, const std::stop_token& stop = {});

namespace xlsx {

// Hears the rows and cells of a workbook's sheets as a pass goes through them, in order.
class CellSink {
 public:
  // Each sheet of the workbook in turn; a chart, dialog or macro sheet has no rows.
  virtual bool BeginSheet(std::size_t sheet) = 0;
  virtual bool EndSheet() = 0;
  // A row, before its cells, with the attributes it carries.
  virtual bool Row(std::uint32_t row, const XlsxAttributes& attributes) = 0;
  virtual bool EndRow() = 0;
  // A cell carried (an empty one has a style); `text` is the text of a kText cell.
  virtual bool Cell(const XlsxCell& cell, std::u16string&& text) = 0;

 protected:
  ~CellSink() = default;
};

// Goes once more through the sheets of the package `workbook` was read from, which must
// be open still, telling `sink` each row and cell. False when the pass fails, `sink`
// refuses, or `stop` is requested.
[[nodiscard]] bool PassOverCells(const XlsxWorkbook& workbook, CellSink& sink,
                                 const std::stop_token& stop = {});

}  // namespace xlsx

}  // namespace qevra::formats
