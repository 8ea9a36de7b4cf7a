// formats/xlsx_writer.h
//
// Writing Excel workbooks (.xlsx): a new workbook that carries a read workbook's layout
// (xlsx_common.h) with other texts in its text cells.
//
// No Qt. Safe to call from any thread.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "formats/xlsx_common.h"

namespace qevra::formats {

// The bytes of a new workbook with `layout`'s sheets and cells, each text cell holding
// texts[unit] as an inline string. `an_file` switches Excel's number-stored-as-text
// warning off in every sheet. Nothing when `texts` does not match the layout's text cells
// or a text holds a lone surrogate.
std::optional<std::string> BuildXlsx(const XlsxWorkbook& layout,
                                     std::span<const std::u16string> texts, bool an_file);

}  // namespace qevra::formats
