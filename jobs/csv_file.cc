// jobs/csv_file.cc
//
// Reading goes through libcsv in strict mode on the UTF-8 form of the text (every other
// encoding is decoded first, so libcsv only ever sees UTF-8, whose multi-byte sequences
// never hold a comma, quote, CR or LF). Options:
//   - CSV_STRICT and CSV_STRICT_FINI: a stray quote in an unquoted field, text after a
//     closing quote, or a quote still open at the end is an error;
//   - CSV_EMPTY_IS_NULL: an empty unquoted field comes as a null pointer, so it is told
//     apart from a quoted empty field;
//   - CSV_REPALL_NL: a line end outside any row is reported too, which is how blank lines
//     are seen. The LF of a CR LF pair then comes as a row end of its own right after
//     the CR's; it is dropped, so CR LF, a lone CR and a lone LF are each one line end.
// libcsv trims spaces and tabs around unquoted fields unless told otherwise; a space test
// that is always false keeps every field as written.
#include "jobs/csv_file.h"

#include <csv.h>

#include <algorithm>
#include <memory>

namespace qevra::jobs {
namespace {

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

int NothingIsSpace(unsigned char /*c*/) {
  return 0;
}

struct ParseState {
  CsvTable table;
  CsvRow row;
  bool keep_blank_lines = false;
  bool after_cr_row_end = false;  // the last thing libcsv reported was a row ended by CR
  bool failed = false;            // a field that is not valid UTF-8 (cannot happen)
};

void OnField(void* data, std::size_t length, void* context) {
  auto& state = *static_cast<ParseState*>(context);
  state.after_cr_row_end = false;
  if (data == nullptr) {
    state.row.emplace_back(std::nullopt);
    return;
  }
  std::optional<std::u16string> text =
      Utf8ToUtf16(std::string_view(static_cast<const char*>(data), length));
  if (!text)
    state.failed = true;
  state.row.emplace_back(std::move(text).value_or(std::u16string()));
}

void OnRowEnd(int terminator, void* context) {
  auto& state = *static_cast<ParseState*>(context);
  if (state.row.empty() && terminator == '\n' && state.after_cr_row_end) {
    state.after_cr_row_end = false;  // the LF of a CR LF
    return;
  }
  state.after_cr_row_end = terminator == '\r';
  if (state.row.empty() && !state.keep_blank_lines)
    return;
  state.table.push_back(std::move(state.row));
  state.row.clear();
}

struct ParserCloser {
  void operator()(csv_parser* parser) const { csv_free(parser); }
};

bool NeedsQuotes(std::u16string_view text) {
  return text.empty() || text.find_first_of(u",\"\r\n") != std::u16string_view::npos;
}

}  // namespace

std::optional<CsvTable> ParseCsv(std::string_view bytes, Encoding encoding,
                                 BlankLines blank_lines) {
  // UTF-8 goes to the parser as it is, once it is known to be valid; other encodings go
  // through UTF-16 to UTF-8.
  std::string converted;
  std::string_view utf8;
  if (encoding == Encoding::kUtf8) {
    if (bytes.starts_with(kUtf8ByteOrderMark))
      bytes.remove_prefix(kUtf8ByteOrderMark.size());
    if (!DecodeText(bytes, encoding))
      return std::nullopt;
    utf8 = bytes;
  } else {
    const std::optional<std::u16string> text = DecodeText(bytes, encoding);
    if (!text)
      return std::nullopt;
    std::optional<std::string> text_utf8 = Utf16ToUtf8(*text);
    if (!text_utf8)
      return std::nullopt;
    converted = std::move(*text_utf8);
    utf8 = converted;
  }

  csv_parser parser;
  if (csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI | CSV_EMPTY_IS_NULL | CSV_REPALL_NL) != 0) {
    return std::nullopt;
  }
  const std::unique_ptr<csv_parser, ParserCloser> parser_guard(&parser);
  csv_set_space_func(&parser, NothingIsSpace);

  ParseState state{.keep_blank_lines = blank_lines == BlankLines::kRowOfMissingCells};
  if (csv_parse(&parser, utf8.data(), utf8.size(), OnField, OnRowEnd, &state) != utf8.size()) {
    return std::nullopt;
  }
  if (csv_fini(&parser, OnField, OnRowEnd, &state) != 0)
    return std::nullopt;
  if (state.failed)
    return std::nullopt;

  // Every row as wide as the widest; a table of blank lines only is one column wide.
  std::size_t width = 1;
  for (const CsvRow& row : state.table)
    width = std::max(width, row.size());
  for (CsvRow& row : state.table)
    row.resize(width);
  return std::move(state.table);
}

std::optional<std::string> FormatCsv(const CsvTable& table) {
  std::string out(kUtf8ByteOrderMark);
  for (const CsvRow& row : table) {
    const bool all_missing =
        std::all_of(row.begin(), row.end(), [](const CsvCell& cell) { return !cell; });
    if (all_missing && row.size() <= 1) {
      // An empty field alone would be a blank line, which a reader may skip: write a
      // quoted empty field instead. It reads back as an empty text, which a table of one
      // column cannot tell apart from a missing cell once written.
      out += "\"\"\r\n";
      continue;
    }
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (i > 0)
        out += ',';
      if (!row[i])
        continue;
      const std::optional<std::string> field = Utf16ToUtf8(*row[i]);
      if (!field)
        return std::nullopt;
      if (!NeedsQuotes(*row[i])) {
        out += *field;
        continue;
      }
      out += '"';
      for (const char c : *field) {
        if (c == '"')
          out += '"';
        out += c;
      }
      out += '"';
    }
    out += "\r\n";
  }
  return out;
}

}  // namespace qevra::jobs
