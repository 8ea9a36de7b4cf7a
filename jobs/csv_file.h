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
// the start is not part of the first cell. CR LF, a lone CR and a lone LF are each one line
// end (inside a quoted field they are kept as written); the last line end makes no row.
// Spaces and tabs around fields are kept. Every row is padded with missing cells to the
// widest row; a table of blank lines only is one column wide; an empty file is an empty
// table. Returns nullopt when the bytes do not decode or the table is malformed (an
// unterminated quote, a stray quote inside an unquoted field, anything but a comma or a
// line end after a closing quote).
std::optional<CsvTable> ParseCsv(std::string_view bytes, Encoding encoding, BlankLines blank_lines);

// The file bytes of `table`: UTF-8 with a byte-order mark, CR LF after every row. A field
// is quoted (quotes doubled) when it holds a comma, a quote, CR or LF, or is an empty text;
// a missing cell is an empty unquoted field. A row is never written as a blank line, so
// ParseCsv(..., kSkip) reads back every row: a row of several missing cells is only
// commas, and a row of one missing cell (or of none) is written `""`, which reads back as
// one empty text. Otherwise ParseCsv gives back exactly `table`, padded. Returns nullopt
// when a cell holds a lone surrogate.
std::optional<std::string> FormatCsv(const CsvTable& table);

}  // namespace qevra::jobs
