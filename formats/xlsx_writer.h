// formats/xlsx_writer.h
//
// Writing Excel workbooks (.xlsx): a new workbook that carries a read workbook's layout
// (xlsx_common.h) with other texts in its text cells. The styles and theme parts and the
// pictures' images are copied from the package the layout was read from, as they are
// stored there.
//
// No Qt. Safe to call from any thread.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "formats/byte_sink.h"
#include "formats/xlsx_common.h"

namespace qevra::formats {

// The bytes of a new workbook with `layout`'s sheets and cells, each text cell holding
// texts[unit] as an inline string. `an_file` switches Excel's number-stored-as-text
// warning off in every sheet. A lone surrogate in a text is written as its _xHHHH_ escape,
// as a workbook that had one wrote it. Nothing when `texts` does not match the layout's
// text cells, or a part to copy can no longer be read as it is stored.
std::optional<std::string> BuildXlsx(const XlsxWorkbook& layout,
                                     std::span<const std::u16string> texts, bool an_file);

// The same workbook written into `out` as it is zipped; false where BuildXlsx gives
// nothing, or when `out` refuses bytes.
bool WriteXlsx(const XlsxWorkbook& layout, std::span<const std::u16string> texts, bool an_file,
               const ByteSink& out);

}  // namespace qevra::formats
