// formats/csv_file.h
//
// Comma-separated tables with no header row. A cell is missing (an empty unquoted field,
// or a place past the end of a row shorter than the widest row) or holds its text exactly
// as written, quotes removed: no number conversion, so "007" stays "007", and a quoted
// empty field is an empty text, not a missing cell.
//
// Tables are kept ragged: a row holds the fields its line had, and the padding to the
// widest row is only written out. A blank line is a row of no cells.
//
// No Qt. Safe to call from any thread.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "formats/outcome.h"
#include "formats/text_codecs.h"

namespace qevra::formats {

using CsvCell = std::optional<std::u16string>;  // nullopt: missing
using CsvRow = std::vector<CsvCell>;
using CsvTable = std::vector<CsvRow>;

// The most cells a table may have once padded: rows times the widest row. A bigger table
// is refused by the readers, which never hold more than this many cells.
inline constexpr std::size_t kCsvCellCap = 1'000'000;

enum class BlankLines {
  kRowOfMissingCells,  // encryption: a blank line is a row whose cells are all missing
  kSkip,               // decryption: blank lines are not rows
};

// The width the table is written with: its widest row, and at least 1.
std::size_t CsvWidth(const CsvTable& table);

// Decodes `bytes` strictly in `encoding` and parses the table, rows as ragged as the lines.
// A UTF-8 byte-order mark at the start is not part of the first cell. CR LF, a lone CR and
// a lone LF are each one line end (inside a quoted field they are kept as written); the
// last line end makes no row. Spaces and tabs around fields are kept. As spreadsheets
// read them, a quote inside an unquoted field is an ordinary character (12" pipe), and
// text after a closing quote is added to the field as it stands ("x"y is xy). An empty
// file is an empty table. Returns nullopt when the bytes do not decode, a quoted field is
// still open at the end, or the padded table would have more than kCsvCellCap cells.
std::optional<CsvTable> ParseCsv(std::string_view bytes, Encoding encoding, BlankLines blank_lines);

// The encryption side's reader: the file at `path` read in pieces, with the first encoding
// of `order` that decodes all of it and reads it as a table (blank lines as rows of
// missing cells). kTooManyCharacters when the cells of that reading hold more than
// `character_limit` characters in all (code points; missing cells hold none): that is
// known without keeping the cells, so a huge table costs no more memory than a small
// one. A reading whose padded table is over kCsvCellCap fails like one that does not
// decode, and the next encoding is tried. kUnreadableText when no encoding gives a table
// or the file cannot be read; kStopped when `stop` was requested before a piece after
// the first.
[[nodiscard]] Result<CsvTable> ReadCsvForEncryption(const std::filesystem::path& path,
                                                    std::span<const Encoding> order,
                                                    std::size_t character_limit,
                                                    const std::stop_token& stop = {});

// The largest an_ table that is read. The largest one the program writes is about 4.4 MB:
// at most 4 bytes for each of kCsvCellCap padded cells (an empty text is written "",
// then a comma or a line end) and 400,000 digits (2000 characters are at most 2000
// blocks of 200), after the 3-byte mark.
inline constexpr std::size_t kAnCsvFileCap = std::size_t{8} << 20;

// Reads an an_ table: ParseCsv in UTF-8, blank lines skipped. kReadError when the file
// cannot be opened or read, holds more than kAnCsvFileCap bytes (refused before it is
// read), or is not such a table.
[[nodiscard]] Result<CsvTable> ReadAnCsvFile(const std::filesystem::path& path);

// The file bytes of `table`: UTF-8 with a byte-order mark, CR LF after every row, every
// row padded with missing cells to CsvWidth(table). A field is quoted (quotes doubled)
// when it holds a comma, a quote, CR or LF, or is an empty text; a missing cell is an
// empty unquoted field. A row is never written as a blank line, so ParseCsv(..., kSkip)
// reads back every row: a row of several missing cells is only commas, and a row of a
// one-column table whose cell is missing (or that has no cells) is written `""`, which
// reads back as one empty text. Otherwise ParseCsv gives back exactly `table`, padded.
// The bytes are at most 4 per padded cell, 3 for the byte-order mark, and twice the
// UTF-8 of the texts. Returns nullopt when a cell holds a lone surrogate.
std::optional<std::string> FormatCsv(const CsvTable& table);

}  // namespace qevra::formats
