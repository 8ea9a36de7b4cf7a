// formats/file_kinds.cc
//
// The rows of the table of kinds, each made of its kind's reader and writer. What a row
// adds to them is the shape: how the kind's texts are listed as placed units, and how
// texts given back in that order go into a file again.
#include "formats/file_kinds.h"

#include <algorithm>
#include <array>

#include "core/file_bytes.h"
#include "formats/csv_file.h"
#include "formats/docx_file.h"
#include "formats/pptx_file.h"
#include "formats/text_file.h"
#include "formats/xlsx_file.h"

namespace qevra::formats {
namespace {

namespace fs = std::filesystem;

// UTF-8 first, then Shift_JIS, then code page 932: a table is tried in this order
// whichever tool reads it.
constexpr std::array kCsvOrder = {Encoding::kUtf8, Encoding::kShiftJis, Encoding::kCp932};

// A file that is one unit: its whole text.
FileUnits OneUnit(std::u16string text) {
  FileUnits units{.rows = 1, .columns = 1};
  units.units.push_back({.text = std::move(text)});
  return units;
}

// A list of paragraphs: one row each.
FileUnits RowPerUnit(std::vector<std::u16string> texts) {
  FileUnits units{.rows = texts.size(), .columns = 1};
  units.units.reserve(texts.size());
  for (std::size_t r = 0; r < texts.size(); ++r) {
    units.units.push_back({.row = r, .text = std::move(texts[r])});
  }
  return units;
}

// ---------------------------------------------------------------------------
// Text files.

Result<FileUnits> ReadTextInput(const fs::path& path, const InputReadParams& params) {
  Result<std::u16string> text =
      ReadTextForEncryption(path, params.text_order, params.character_limit, params.stop);
  if (!text.ok()) {
    return {.outcome = text.outcome};
  }
  if (text.value.empty()) {
    return {.outcome = Outcome::kEmptyText};
  }
  return {.value = OneUnit(std::move(text.value))};
}

// An editor that saves an an_ text file adds its line end (LF, or CR LF on Windows) after
// the digits; a digit string never ends in one, so a run of them at the very end is not
// part of it. `text` has its line ends unified already.
void DropFinalLineEnds(std::u16string& text) {
  while (!text.empty() && text.back() == u'\n') {
    text.pop_back();
  }
}

Result<FileUnits> ReadTextAnFile(const fs::path& path, const std::stop_token&) {
  Result<std::u16string> digits = ReadAnTextFile(path);
  if (!digits.ok()) {
    return {.outcome = digits.outcome};
  }
  DropFinalLineEnds(digits.value);
  if (digits.value.empty()) {
    return {.outcome = Outcome::kOtherFailure};
  }
  return {.value = OneUnit(std::move(digits.value))};
}

// An an_ text file is its digits after a byte-order mark; a fu_ file is the text in
// UTF-8 with the platform's line ends and no mark.
std::optional<std::string> WriteText(const FileUnits&, std::vector<std::u16string> texts,
                                     Output output) {
  if (texts.size() != 1) {
    return std::nullopt;
  }
  if (output == Output::kEncrypted) {
    return Utf8Bytes(texts[0], /*byte_order_mark=*/true);
  }
  return Utf8Bytes(ToPlatformLineEnds(texts[0]), /*byte_order_mark=*/false);
}

// ---------------------------------------------------------------------------
// CSV tables.

// The units of `table` as they stand once written and read back: a row of a one-column
// table whose cell is missing is written as an empty text. The layout is the table with its
// texts moved into the units: which cells are there, and which are missing.
FileUnits TableUnits(CsvTable table) {
  FileUnits units{.rows = table.size(), .columns = CsvWidth(table)};
  for (std::size_t r = 0; r < table.size(); ++r) {
    CsvRow& row = table[r];
    const bool all_missing =
        std::all_of(row.begin(), row.end(), [](const CsvCell& cell) { return !cell; });
    if (all_missing && units.columns == 1) {
      units.units.push_back({.row = r});
      continue;
    }
    for (std::size_t c = 0; c < row.size(); ++c) {
      if (row[c]) {
        units.units.push_back({.row = r, .column = c, .text = std::move(*row[c])});
      }
    }
  }
  units.layout = std::make_shared<const CsvTable>(std::move(table));
  return units;
}

Result<FileUnits> ReadCsvInput(const fs::path& path, const InputReadParams& params) {
  Result<CsvTable> table =
      ReadCsvForEncryption(path, kCsvOrder, params.character_limit, params.stop);
  if (!table.ok()) {
    return {.outcome = table.outcome};
  }
  return {.value = TableUnits(std::move(table.value))};
}

// Whether `cell` is a number as a spreadsheet writes one when it saves a table it read
// with its default import: a digit string turned into 6.56780886990015E+199, or written
// with a sign, a decimal point or digit grouping. A plain run of digits is not one: that
// is what the encoder writes.
bool IsSpreadsheetNumber(std::u16string_view cell) {
  const auto digit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
  std::size_t i = 0;
  const auto digits = [&] {
    const std::size_t start = i;
    while (i < cell.size() && digit(cell[i])) {
      ++i;
    }
    return i - start;
  };
  bool marked = false;  // a sign, a point, a group separator or an exponent
  if (i < cell.size() && (cell[i] == u'-' || cell[i] == u'+')) {
    marked = true;
    ++i;
  }
  std::size_t whole = digits();
  // Groups of three after a first group of one to three digits: 1,234,567.
  if (whole >= 1 && whole <= 3) {
    while (i < cell.size() && cell[i] == u',') {
      const std::size_t at = i;
      ++i;
      if (digits() != 3) {
        i = at;
        break;
      }
      marked = true;
      whole += 3;
    }
  }
  std::size_t fraction = 0;
  if (i < cell.size() && cell[i] == u'.') {
    marked = true;
    ++i;
    fraction = digits();
  }
  if (whole + fraction == 0) {
    return false;
  }
  if (i < cell.size() && (cell[i] == u'E' || cell[i] == u'e')) {
    marked = true;
    ++i;
    if (i < cell.size() && (cell[i] == u'+' || cell[i] == u'-')) {
      ++i;
    }
    if (digits() == 0) {
      return false;
    }
  }
  return marked && i == cell.size();
}

Result<FileUnits> ReadCsvAnFile(const fs::path& path, const std::stop_token&) {
  Result<CsvTable> table = ReadAnCsvFile(path);
  if (!table.ok()) {
    return {.outcome = table.outcome};
  }
  for (const CsvRow& row : table.value) {
    if (std::any_of(row.begin(), row.end(),
                    [](const CsvCell& cell) { return cell && IsSpreadsheetNumber(*cell); })) {
      return {.outcome = Outcome::kChangedBySpreadsheet};
    }
  }
  return {.value = TableUnits(std::move(table.value))};
}

// The table of `shape`, each unit's cell holding its text. A unit that stands for a row
// of missing cells has no cell: the row is written as it was, which reads back the same.
std::optional<std::string> WriteCsv(const FileUnits& shape, std::vector<std::u16string> texts,
                                    Output) {
  const auto* layout = static_cast<const CsvTable*>(shape.layout.get());  // texts moved out
  if (layout == nullptr || texts.size() != shape.units.size()) {
    return std::nullopt;
  }
  CsvTable table;  // the layout's rows, every cell missing until its text is placed
  table.reserve(layout->size());
  for (const CsvRow& row : *layout) {
    table.emplace_back(row.size());
  }
  for (std::size_t i = 0; i < shape.units.size(); ++i) {
    const PlacedUnit& unit = shape.units[i];
    const CsvRow& row = (*layout)[unit.row];
    if (unit.column < row.size() && row[unit.column]) {
      table[unit.row][unit.column] = std::move(texts[i]);
    }
  }
  return FormatCsv(table);
}

// ---------------------------------------------------------------------------
// Word documents.

// An an_ file that the kind's reader refuses, for whatever reason but a compound file or a
// stop, is one that cannot be read as a file of its kind.
Outcome AnFileFailure(Outcome outcome) {
  return outcome == Outcome::kPasswordOrOldFormat || outcome == Outcome::kStopped
             ? outcome
             : Outcome::kReadError;
}

Result<FileUnits> ReadWordInput(const fs::path& path, const InputReadParams& params) {
  Result<std::vector<std::u16string>> paragraphs = ReadDocx(path, params.stop);
  if (!paragraphs.ok()) {
    return {.outcome = paragraphs.outcome};
  }
  return {.value = RowPerUnit(std::move(paragraphs.value))};
}

Result<FileUnits> ReadWordAnFile(const fs::path& path, const std::stop_token& stop) {
  Result<std::vector<std::u16string>> paragraphs = ReadDocx(path, stop);
  if (!paragraphs.ok()) {
    return {.outcome = AnFileFailure(paragraphs.outcome)};
  }
  return {.value = RowPerUnit(std::move(paragraphs.value))};
}

bool WriteWord(const FileUnits&, std::vector<std::u16string> texts, Output, const ByteSink& out) {
  return WriteDocx(texts, out);
}

// ---------------------------------------------------------------------------
// Excel workbooks.

// The workbook's text cells, each placed at its sheet (2^20 rows apiece), row and column;
// the workbook is the layout, and its cells of numbers, dates and formulas are counted.
FileUnits WorkbookUnits(XlsxWorkbook workbook) {
  FileUnits units{.rows = workbook.sheets.size(), .columns = 1};
  units.units.resize(workbook.texts.size());
  for (std::size_t i = 0; i < workbook.text_cells.size() && i < units.units.size(); ++i) {
    const XlsxTextCell& cell = workbook.text_cells[i];
    units.units[i].row = (cell.sheet << 20) + cell.row - 1;
    units.units[i].column = cell.column - 1;
  }
  for (std::size_t i = 0; i < workbook.texts.size(); ++i)
    units.units[i].text = std::move(workbook.texts[i]);
  units.unencrypted = workbook.ValueCells();
  workbook.texts.assign(units.units.size(), {});  // the layout keeps only how many
  workbook.text_cells = {};
  units.layout = std::make_shared<const XlsxWorkbook>(std::move(workbook));
  return units;
}

Result<FileUnits> ReadWorkbookInput(const fs::path& path, const InputReadParams& params) {
  XlsxRead read = ReadXlsx(path, params.stop);
  if (!read.ok()) {
    return {.outcome = read.outcome};
  }
  if (read.value.texts.empty()) {
    return {.outcome = Outcome::kNoTextCells};
  }
  return {.value = WorkbookUnits(std::move(read.value))};
}

Result<FileUnits> ReadWorkbookAnFile(const fs::path& path, const std::stop_token& stop) {
  XlsxRead read = ReadXlsx(path, stop);
  if (!read.ok()) {
    return {.outcome = AnFileFailure(read.outcome)};
  }
  return {.value = WorkbookUnits(std::move(read.value))};
}

bool WriteWorkbook(const FileUnits& shape, std::vector<std::u16string> texts, Output output,
                   const ByteSink& out) {
  const auto* layout = static_cast<const XlsxWorkbook*>(shape.layout.get());
  return layout != nullptr && WriteXlsx(*layout, texts, output == Output::kEncrypted, out);
}

// ---------------------------------------------------------------------------
// PowerPoint presentations.

// The deck's paragraphs, one row each; the layout is the deck as read.
FileUnits DeckUnits(PptxRead read) {
  FileUnits units = RowPerUnit(std::move(read.texts));
  units.layout = std::move(read.layout);
  return units;
}

// The outcome of a deck that was not read, for encryption.
Outcome DeckFailure(PptxStatus status) {
  switch (status) {
    case PptxStatus::kOleFile:
      return Outcome::kPasswordOrOldFormat;
    case PptxStatus::kEquations:
      return Outcome::kEquations;
    case PptxStatus::kTooMuchText:
      return Outcome::kTooManyCharacters;
    case PptxStatus::kStopped:
      return Outcome::kStopped;
    case PptxStatus::kRead:
    case PptxStatus::kUnreadable:
      break;
  }
  return Outcome::kWordReadError;
}

Result<FileUnits> ReadDeckInput(const fs::path& path, const InputReadParams& params) {
  PptxRead read = ReadPptx(path, params.stop);
  if (read.status != PptxStatus::kRead) {
    return {.outcome = DeckFailure(read.status)};
  }
  if (read.texts.empty()) {
    return {.outcome = Outcome::kNoText};
  }
  return {.value = DeckUnits(std::move(read))};
}

Result<FileUnits> ReadDeckAnFile(const fs::path& path, const std::stop_token& stop) {
  PptxRead read = ReadPptx(path, stop);
  if (read.status != PptxStatus::kRead) {
    return {.outcome = AnFileFailure(DeckFailure(read.status))};
  }
  return {.value = DeckUnits(std::move(read))};
}

// The deck is written as its zip is made, in pieces.
bool WriteDeck(const FileUnits& shape, std::vector<std::u16string> texts, Output,
               const ByteSink& out) {
  const auto* layout = static_cast<const PptxLayout*>(shape.layout.get());
  return layout != nullptr && WritePptx(*layout, texts, out);
}

// ---------------------------------------------------------------------------

// A writer of the kind's bytes as a row's writer: the bytes made whole, then written.
template <std::optional<std::string> (*kBytesOf)(const FileUnits&, std::vector<std::u16string>,
                                                 Output)>
bool WrittenFrom(const FileUnits& shape, std::vector<std::u16string> texts, Output output,
                 const ByteSink& out) {
  const std::optional<std::string> bytes = kBytesOf(shape, std::move(texts), output);
  return bytes && out(*bytes);
}

constexpr FileKindRow kFileKinds[] = {
    {.suffix = u".txt",
     .menu_label = u"・テキストファイル(.txt)",
     .tool_label = u"ファイルタイプ：テキストファイル",
     .pattern = u"*.txt",
     .mime_type = "text/plain",
     .read_input = &ReadTextInput,
     .read_an_file = &ReadTextAnFile,
     .write = &WrittenFrom<&WriteText>},
    {.suffix = u".csv",
     .menu_label = u"・CSVファイル(.csv)",
     .tool_label = u"ファイルタイプ：CSVファイル",
     .pattern = u"*.csv",
     .mime_type = "text/csv",
     .read_input = &ReadCsvInput,
     .read_an_file = &ReadCsvAnFile,
     .write = &WrittenFrom<&WriteCsv>},
    {.suffix = u".docx",
     .menu_label = u"・Word文書ファイル(.docx)",
     .tool_label = u"ファイルタイプ：Wordファイル",
     .pattern = u"*.docx",
     .mime_type = "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
     .read_input = &ReadWordInput,
     .read_an_file = &ReadWordAnFile,
     .write = &WriteWord},
    {.suffix = u".xlsx",
     .menu_label = u"・Excelファイル(.xlsx)",
     .tool_label = u"ファイルタイプ：Excelファイル",
     .pattern = u"*.xlsx",
     .mime_type = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
     .read_input = &ReadWorkbookInput,
     .read_an_file = &ReadWorkbookAnFile,
     .write = &WriteWorkbook,
     .max_unit_digits = kMaxXlsxCellCharacters},
    {.suffix = u".pptx",
     .menu_label = u"・PowerPointファイル(.pptx)",
     .tool_label = u"ファイルタイプ：PowerPointファイル",
     .pattern = u"*.pptx",
     .mime_type = "application/vnd.openxmlformats-officedocument.presentationml.presentation",
     .read_input = &ReadDeckInput,
     .read_an_file = &ReadDeckAnFile,
     .write = &WriteDeck},
};

bool EqualInAnyCase(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(),
                    [](char16_t x, char16_t y) { return AsciiLower(x) == AsciiLower(y); });
}

}  // namespace

bool SameUnits(const FileUnits& a, const FileUnits& b) {
  return a.rows == b.rows && a.columns == b.columns && a.units == b.units;
}

std::span<const FileKindRow> FileKinds() {
  return kFileKinds;
}

const FileKindRow* FindFileKind(std::u16string_view suffix) {
  for (const FileKindRow& row : kFileKinds) {
    if (EqualInAnyCase(suffix, row.suffix)) {
      return &row;
    }
  }
  return nullptr;
}

}  // namespace qevra::formats
