// fuzz/csv_read_fuzz.cc
//
// ParseCsv on arbitrary bytes in every encoding and both blank-line modes. The blank-line
// mode never decides whether a file parses; a table is always rectangular; and whatever
// parses is written by FormatCsv to bytes that parse back, blank lines skipped, to the
// same cells. The one change FormatCsv makes: a row of a one-column table whose cell is
// missing is written as "" and comes back as one empty text.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "fuzz/fuzz_support.h"
#include "jobs/csv_file.h"

namespace {

using qevra::jobs::BlankLines;
using qevra::jobs::CsvRow;
using qevra::jobs::CsvTable;
using qevra::jobs::Encoding;
using qevra::jobs::ParseCsv;

constexpr std::array kEncodings = {Encoding::kUtf8, Encoding::kShiftJis, Encoding::kCp932};

void CheckRectangular(const CsvTable& table) {
  for (const CsvRow& row : table) {
    QEVRA_FUZZ_CHECK(!row.empty());
    QEVRA_FUZZ_CHECK(row.size() == table.front().size());
  }
}

// What ParseCsv(FormatCsv(table), kUtf8, kSkip) must give.
CsvTable AfterWriting(CsvTable table) {
  for (CsvRow& row : table) {
    if (row.size() == 1 && !row.front()) {
      row.front() = std::u16string();
    }
  }
  return table;
}

void CheckWritesBack(const CsvTable& table) {
  const std::optional<std::string> bytes = qevra::jobs::FormatCsv(table);
  QEVRA_FUZZ_CHECK(bytes.has_value());  // parsed text never holds a lone surrogate
  QEVRA_FUZZ_CHECK(bytes->starts_with("\xEF\xBB\xBF"));
  const std::optional<CsvTable> back = ParseCsv(*bytes, Encoding::kUtf8, BlankLines::kSkip);
  QEVRA_FUZZ_CHECK(back.has_value());
  QEVRA_FUZZ_CHECK(*back == AfterWriting(table));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = qevra::fuzz::AsChars(data, size);
  for (const Encoding encoding : kEncodings) {
    const std::optional<CsvTable> rows = ParseCsv(bytes, encoding, BlankLines::kRowOfMissingCells);
    const std::optional<CsvTable> skipped = ParseCsv(bytes, encoding, BlankLines::kSkip);
    QEVRA_FUZZ_CHECK(rows.has_value() == skipped.has_value());
    if (!rows) {
      continue;
    }
    QEVRA_FUZZ_CHECK(skipped->size() <= rows->size());
    CheckRectangular(*rows);
    CheckRectangular(*skipped);
    CheckWritesBack(*rows);
    CheckWritesBack(*skipped);
  }
  return 0;
}
