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

#include "formats/xlsx_common.h"

namespace qevra::formats {

// Reads the workbook at `path`, or held in `bytes`. A stop request ends the read soon
// after it is made, with kStopped.
XlsxRead ReadXlsx(const std::filesystem::path& path, const std::stop_token& stop = {});
XlsxRead ReadXlsxFromBytes(std::string_view bytes, const std::stop_token& stop = {});

}  // namespace qevra::formats
