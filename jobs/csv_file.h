// jobs/csv_file.h
//
// Comma-separated tables with no header row. A cell is missing (an empty unquoted field,
// or padding of a row shorter than the widest row) or holds its text exactly as written,
// quotes removed: no number conversion, so "007" stays "007", and a quoted empty field
// is an empty text, not a missing cell.
//
// No Qt. Safe to call from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "jobs/text_codecs.h"

namespace qevra::jobs {

using CsvCell = std::optional<std::u16string>;  // nullopt: missing
using CsvRow = std::vector<CsvCell>;
using CsvTable = std::vector<CsvRow>;

enum class BlankLines {
  kRowOfMissingCells,  // encryption: a blank line is a row whose cells are all missing
  kSkip,               // decryption: blank lines are not rows
};

// Decodes `bytes` strictly in `encoding` and parses the table. A UTF-8 byte-order mark at
// the start is not part of the first cell. Every row is padded with missing cells to the
// widest row. Returns nullopt when the bytes do not decode or the table is malformed (an
// unterminated quote, a stray quote inside an unquoted field).
std::optional<CsvTable> ParseCsv(std::string_view bytes, Encoding encoding, BlankLines blank_lines);

// The file bytes of `table`: UTF-8 with a byte-order mark, CR LF after every row, fields
// quoted where they must be. A missing cell is an empty field; a row whose cells are all
// missing is still written as a row (one-column: `""`), never as a blank line, so
// ParseCsv(..., kSkip) reads back every row. Returns nullopt when a cell holds a lone
// surrogate.
std::optional<std::string> FormatCsv(const CsvTable& table);

}  // namespace qevra::jobs
