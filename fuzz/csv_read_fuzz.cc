// fuzz/csv_read_fuzz.cc
//
// ParseCsv on arbitrary bytes in every encoding and both blank-line modes. The blank-line
// mode never decides whether a file parses; no table is over the cell cap; and whatever
// parses is written by FormatCsv to bytes that parse back, blank lines skipped, to the
// same cells padded to the widest row. The one change FormatCsv makes besides the padding:
// a row of a one-column table whose cells are missing is written as "" and comes back as
// one empty text. Then the same bytes as a file through ReadCsvForEncryption, which reads
// it in pieces: it must give what the first encoding that parses it gives (UTF-16 alone,
// after its byte-order mark, when the bytes start with one), or too many characters when
// that table's cells hold more than a small limit.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "formats/csv_file.h"
#include "formats/outcome.h"
#include "fuzz/fuzz_support.h"

namespace {

using qevra::formats::BlankLines;
using qevra::formats::CsvRow;
using qevra::formats::CsvTable;
using qevra::formats::CsvWidth;
using qevra::formats::Encoding;
using qevra::formats::Outcome;
using qevra::formats::ParseCsv;

constexpr std::array kEncodings = {Encoding::kUtf8, Encoding::kShiftJis, Encoding::kCp932,
                                   Encoding::kUtf16Le, Encoding::kUtf16Be};
constexpr std::array kReadOrder = {Encoding::kUtf8, Encoding::kShiftJis, Encoding::kCp932};
constexpr std::size_t kLimit = 40;

void CheckWithinCap(const CsvTable& table) {
  QEVRA_FUZZ_CHECK(table.size() <= qevra::formats::kCsvCellCap / CsvWidth(table));
}

// What ParseCsv(FormatCsv(table), kUtf8, kSkip) must give.
CsvTable AfterWriting(CsvTable table) {
  const std::size_t width = CsvWidth(table);
  for (CsvRow& row : table) {
    row.resize(width);
    if (width == 1 && !row.front()) {
      row.front() = std::u16string();
    }
  }
  return table;
}

void CheckWritesBack(const CsvTable& table) {
  const std::optional<std::string> bytes = qevra::formats::FormatCsv(table);
  QEVRA_FUZZ_CHECK(bytes.has_value());  // parsed text never holds a lone surrogate
  QEVRA_FUZZ_CHECK(bytes->starts_with("\xEF\xBB\xBF"));
  const std::optional<CsvTable> back = ParseCsv(*bytes, Encoding::kUtf8, BlankLines::kSkip);
  QEVRA_FUZZ_CHECK(back.has_value());
  QEVRA_FUZZ_CHECK(*back == AfterWriting(table));
}

std::size_t Characters(const CsvTable& table) {
  std::size_t count = 0;
  for (const CsvRow& row : table) {
    for (const auto& cell : row) {
      count += cell ? qevra::formats::CountCodePoints(*cell) : 0;
    }
  }
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = qevra::fuzz::AsChars(data, size);
  std::optional<CsvTable> first;
  const std::optional<Encoding> utf16 = qevra::formats::Utf16ByteOrderMark(bytes);
  if (utf16) {
    first = ParseCsv(bytes.substr(2), *utf16, BlankLines::kRowOfMissingCells);
  }
  for (const Encoding encoding : kEncodings) {
    const std::optional<CsvTable> rows = ParseCsv(bytes, encoding, BlankLines::kRowOfMissingCells);
    const std::optional<CsvTable> skipped = ParseCsv(bytes, encoding, BlankLines::kSkip);
    if (!rows) {
      // Only the cap can refuse a table with blank lines that takes one without them.
      QEVRA_FUZZ_CHECK(!skipped || size > 2000);
      continue;
    }
    QEVRA_FUZZ_CHECK(skipped.has_value());
    const bool in_read_order =
        std::find(kReadOrder.begin(), kReadOrder.end(), encoding) != kReadOrder.end();
    if (!first && !utf16 && in_read_order) {
      first = rows;
    }
    QEVRA_FUZZ_CHECK(skipped->size() <= rows->size());
    CheckWithinCap(*rows);
    CheckWithinCap(*skipped);
    CheckWritesBack(*rows);
    CheckWritesBack(*skipped);
  }

  // A table within the cap in one encoding is within it in all (the cap counts commas
  // and line ends only), so the first table that parses is what the reader must give.
  const std::filesystem::path file = qevra::fuzz::WriteTempFile("input.csv", bytes);
  const qevra::formats::Result<CsvTable> read =
      qevra::formats::ReadCsvForEncryption(file, kReadOrder, kLimit);
  if (!first) {
    QEVRA_FUZZ_CHECK(read.outcome == Outcome::kUnreadableText ||
                     read.outcome == Outcome::kTooManyCharacters);
  } else if (Characters(*first) > kLimit) {
    QEVRA_FUZZ_CHECK(read.outcome == Outcome::kTooManyCharacters);
  } else {
    QEVRA_FUZZ_CHECK(read.ok());
    QEVRA_FUZZ_CHECK(read.value == *first);
  }
  return 0;
}
