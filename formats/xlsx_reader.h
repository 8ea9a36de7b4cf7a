// formats/xlsx_reader.h
//
// Reading Excel workbooks (.xlsx): the text cells of every sheet, with what the writer
// carries (xlsx_common.h). Hostile packages are refused within the caps of
// xlsx_common.h, beside the package guard of open_xml_package.h.
//
// No Qt. Safe to call from any thread.
#pragma once

#include <filesystem>
#include <stop_token>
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

}  // namespace qevra::formats
