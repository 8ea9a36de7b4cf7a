// formats/csv_file.cc
//
// Reading is a small state machine over the decoded text (UTF-16), fed piece by piece, so
// that a file is never held whole and a field is kept only while it can still be used.
// The rules, as spreadsheets read CSV:
//   - a field that starts with a quote is quoted: it runs to the next quote that is not
//     doubled, and holds commas and line ends as written; text after its closing quote is
//     added to it as it stands, quotes included;
//   - any other field runs to the next comma or line end, quotes included;
//   - an empty unquoted field is missing; a quoted one is an empty text;
//   - CR LF, a lone CR and a lone LF outside quotes are each one line end; a line end at
//     the start of a row is a blank line;
//   - a quoted field still open at the end fails the whole read.
// Rows are kept as read. The padded size (rows times the widest row so far) is watched as
// the table grows, and past kCsvCellCap no cell is kept any more.
#include "formats/csv_file.h"

#include <algorithm>
#include <limits>
#include <type_traits>

#include "core/file_bytes.h"
#include "formats/encoding_fallback.h"

namespace qevra::formats {
namespace {

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";
constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();

class CsvParser {
 public:
  CsvParser(BlankLines blank_lines, std::size_t character_limit)
      : keep_blank_lines_(blank_lines == BlankLines::kRowOfMissingCells),
        character_limit_(character_limit) {}

  void Feed(std::u16string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
      // Inside a field, the characters up to the next one that matters go in at once.
      if (!after_cr_ && (state_ == State::kUnquoted || state_ == State::kQuoted)) {
        std::size_t run_end = i;
        if (state_ == State::kQuoted) {
          while (run_end < text.size() && text[run_end] != u'"')
            ++run_end;
        } else {
          while (run_end < text.size() && text[run_end] != u',' && text[run_end] != u'\r' &&
                 text[run_end] != u'\n')
            ++run_end;
        }
        if (run_end > i) {
          AppendRun(text.substr(i, run_end - i));
          i = run_end;
          continue;
        }
      }
      Take(text[i++]);
    }
  }

  // False when a quoted field is still open.
  bool Finish() {
    switch (state_) {
      case State::kLineStart:
        return true;
      case State::kFieldStart:
        EndField(/*missing=*/true);
        EndRow();
        return true;
      case State::kUnquoted:
      case State::kQuotedQuote:
        EndField(/*missing=*/false);
        EndRow();
        return true;
      case State::kQuoted:
        return false;
    }
    return false;
  }

  bool over_cap() const { return over_cap_; }
  bool over_limit() const { return characters_.count() > character_limit_; }
  CsvTable Take() && { return std::move(table_); }

 private:
  enum class State {
    kLineStart,    // no field of this row begun
    kFieldStart,   // after a comma
    kUnquoted,     // in an unquoted field, or after a quoted field's closing quote
    kQuoted,       // in a quoted field
    kQuotedQuote,  // in a quoted field, just after a quote: its end, or half of a ""
  };

  bool keeping() const { return !over_cap_ && !over_limit(); }

  void Take(char16_t c) {
    if (after_cr_) {
      after_cr_ = false;
      if (c == u'\n')
        return;  // the LF of a CR LF
    }
    const bool line_end = c == u'\r' || c == u'\n';
    switch (state_) {
      case State::kLineStart:
      case State::kFieldStart:
        if (c == u',') {
          EndField(/*missing=*/true);
          state_ = State::kFieldStart;
        } else if (c == u'"') {
          state_ = State::kQuoted;
        } else if (line_end) {
          if (state_ == State::kLineStart) {
            BlankLine();
            after_cr_ = c == u'\r';
          } else {
            EndLine(/*missing=*/true, c);
          }
        } else {
          Append(c);
          state_ = State::kUnquoted;
        }
        return;
      case State::kUnquoted:
        if (!EndsField(c, line_end))
          Append(c);
        return;
      case State::kQuoted:
        if (c == u'"') {
          state_ = State::kQuotedQuote;
        } else {
          Append(c);
        }
        return;
      case State::kQuotedQuote:
        if (c == u'"') {
          Append(c);
          state_ = State::kQuoted;
        } else if (!EndsField(c, line_end)) {
          Append(c);
          state_ = State::kUnquoted;
        }
        return;
    }
  }

  // In an unquoted field or after a closing quote: a comma or a line end ends the field
  // (and a line end its row). False for any other character.
  bool EndsField(char16_t c, bool line_end) {
    if (c == u',') {
      EndField(/*missing=*/false);
      state_ = State::kFieldStart;
      return true;
    }
    if (line_end) {
      EndLine(/*missing=*/false, c);
      return true;
    }
    return false;
  }

  void AppendRun(std::u16string_view run) {
    if (character_limit_ == kNoLimit) {
      field_.append(run);
      characters_.Follow(run);
      return;
    }
    for (const char16_t c : run) {
      characters_.Add(c);
    }
    if (keeping()) {
      field_.append(run);
    } else if (!field_.empty()) {
      field_ = std::u16string();
    }
  }

  void Append(char16_t c) { AppendRun(std::u16string_view(&c, 1)); }

  void EndField(bool missing) {
    characters_.Break();
    ++row_cells_;
    width_ = std::max(width_, row_cells_);
    CheckCap();
    if (keeping()) {
      row_.emplace_back(missing ? CsvCell() : CsvCell(std::move(field_)));
    }
    field_.clear();
  }

  // The line end `c` after a field: the field, then its row.
  void EndLine(bool missing, char16_t c) {
    EndField(missing);
    EndRow();
    after_cr_ = c == u'\r';
    state_ = State::kLineStart;
  }

  void EndRow() {
    ++rows_;
    row_cells_ = 0;
    CheckCap();
    if (keeping())
      table_.push_back(std::move(row_));
    row_.clear();
  }

  void BlankLine() {
    if (!keep_blank_lines_)
      return;
    EndRow();
  }

  void CheckCap() {
    // The row in hand counts as a row; the widest row is at least one cell.
    const std::size_t rows = rows_ + (row_cells_ > 0 ? 1 : 0);
    const std::size_t width = std::max<std::size_t>(width_, 1);
    if (rows > kCsvCellCap / width) {
      if (!over_cap_) {
        over_cap_ = true;
        table_ = CsvTable();
        row_ = CsvRow();
      }
    }
  }

  const bool keep_blank_lines_;
  const std::size_t character_limit_;
  State state_ = State::kLineStart;
  bool after_cr_ = false;
  bool over_cap_ = false;
  CodePointCounter characters_;
  std::size_t rows_ = 0;
  std::size_t row_cells_ = 0;
  std::size_t width_ = 0;
  std::u16string field_;
  CsvRow row_;
  CsvTable table_;
};

// Decodes pieces of bytes for the parser, dropping a UTF-8 byte-order mark at the start.
// `Decoder` is StreamDecoder for bytes known to be in `encoding`, FileDecoder for a file
// that a UTF-16 byte-order mark may say is UTF-16.
template <typename Decoder>
class CsvDecoder {
 public:
  explicit CsvDecoder(Encoding encoding) : decoder_(encoding), utf8_(encoding == Encoding::kUtf8) {}

  // The text of `piece`, or nullopt when it does not decode.
  std::optional<std::u16string_view> Decode(std::string_view piece, bool last) {
    text_.clear();
    if (!decoder_.Decode(piece, last, text_))
      return std::nullopt;
    std::u16string_view text = text_;
    if (at_start_ && !text.empty()) {
      at_start_ = false;
      if (utf8_ && !utf16_by_mark() && text.front() == u'\uFEFF')
        text.remove_prefix(1);
    }
    return text;
  }

  bool utf16_by_mark() const {
    if constexpr (std::is_same_v<Decoder, FileDecoder>) {
      return decoder_.utf16_by_mark();
    } else {
      return false;
    }
  }

 private:
  Decoder decoder_;
  const bool utf8_;
  bool at_start_ = true;
  std::u16string text_;
};

// The table of a file read in one encoding. Even past the limit or the cap the whole file
// is read: a file that no encoding reads is unreadable, whatever its size.
class CsvAttempt {
 public:
  CsvAttempt(Encoding encoding, std::size_t character_limit)
      : decoder_(encoding), parser_(BlankLines::kRowOfMissingCells, character_limit) {}

  bool Decode(std::string_view piece, bool last) {
    const std::optional<std::u16string_view> text = decoder_.Decode(piece, last);
    if (!text)
      return false;
    parser_.Feed(*text);
    return true;
  }

  bool utf16_by_mark() const { return decoder_.utf16_by_mark(); }

  Decoded Finish() {
    if (!parser_.Finish())
      return Decoded::kNotRead;
    if (parser_.over_limit())
      return Decoded::kTooManyCharacters;
    // Over the cell cap nothing was kept: the next encoding is tried, as after a failed decode.
    return parser_.over_cap() ? Decoded::kNotRead : Decoded::kRead;
  }

  CsvTable Take() && { return std::move(parser_).Take(); }

 private:
  CsvDecoder<FileDecoder> decoder_;
  CsvParser parser_;
};

// Appends `text` as one field.
bool AppendField(std::u16string_view text, std::string& out) {
  bool ascii = true;
  bool quotes = text.empty();
  for (const char16_t c : text) {
    ascii = ascii && c < 0x80;
    quotes = quotes || c == u',' || c == u'"' || c == u'\r' || c == u'\n';
  }
  if (ascii && !quotes) {
    out.append(text.begin(), text.end());  // digits, mostly
    return true;
  }
  const std::optional<std::string> field = Utf16ToUtf8(text);
  if (!field)
    return false;
  if (!quotes) {
    out += *field;
    return true;
  }
  out += '"';
  for (const char c : *field) {
    if (c == '"')
      out += '"';
    out += c;
  }
  out += '"';
  return true;
}

}  // namespace

std::size_t CsvWidth(const CsvTable& table) {
  std::size_t width = 1;
  for (const CsvRow& row : table)
    width = std::max(width, row.size());
  return width;
}

std::optional<CsvTable> ParseCsv(std::string_view bytes, Encoding encoding,
                                 BlankLines blank_lines) {
  CsvDecoder<StreamDecoder> decoder(encoding);
  CsvParser parser(blank_lines, kNoLimit);
  do {
    const std::string_view piece = bytes.substr(0, core::kFilePieceSize);
    bytes.remove_prefix(piece.size());
    const std::optional<std::u16string_view> text = decoder.Decode(piece, bytes.empty());
    if (!text)
      return std::nullopt;
    parser.Feed(*text);
    if (parser.over_cap())
      return std::nullopt;
  } while (!bytes.empty());
  if (!parser.Finish() || parser.over_cap())
    return std::nullopt;
  return std::move(parser).Take();
}

Result<CsvTable> ReadCsvForEncryption(const std::filesystem::path& path,
                                      std::span<const Encoding> order, std::size_t character_limit,
                                      const std::stop_token& stop) {
  return ReadInFirstEncoding(path, order, stop, [character_limit](Encoding encoding) {
    return CsvAttempt(encoding, character_limit);
  });
}

Result<CsvTable> ReadAnCsvFile(const std::filesystem::path& path) {
  const std::optional<std::string> bytes = core::ReadFileBytesWithin(path, kAnCsvFileCap);
  std::optional<CsvTable> table;
  if (bytes)
    table = ParseCsv(*bytes, Encoding::kUtf8, BlankLines::kSkip);
  if (!table)
    return {.outcome = Outcome::kReadError};
  return {.value = std::move(*table)};
}

std::optional<std::string> FormatCsv(const CsvTable& table) {
  const std::size_t width = CsvWidth(table);
  std::string out(kUtf8ByteOrderMark);
  for (const CsvRow& row : table) {
    const bool all_missing =
        std::all_of(row.begin(), row.end(), [](const CsvCell& cell) { return !cell; });
    if (all_missing && width == 1) {
      // An empty field alone would be a blank line, which a reader may skip: write a
      // quoted empty field instead. It reads back as an empty text, which a table of one
      // column cannot tell apart from a missing cell once written.
      out += "\"\"\r\n";
      continue;
    }
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (i > 0)
        out += ',';
      if (row[i] && !AppendField(*row[i], out))
        return std::nullopt;
    }
    // The padding: the missing cells past the row's end.
    out.append(width - std::max<std::size_t>(row.size(), 1), ',');
    out += "\r\n";
  }
  return out;
}

}  // namespace qevra::formats
