// fuzz/xlsx_read_fuzz.cc
//
// The Excel reader on arbitrary bytes as a workbook: it must refuse or read, never crash,
// hang or run out of memory. What it reads must survive BuildXlsx (as a fu_ and as an an_
// workbook) and a second reading: the same texts, sheets, cells, names and styles.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "formats/xlsx_file.h"
#include "fuzz/fuzz_support.h"

namespace {

using qevra::formats::Outcome;
using qevra::formats::XlsxRead;

// Below this much cell text a rebuilt workbook is always within the reader's caps.
constexpr std::size_t kSmallText = std::size_t{1} << 20;

void CheckRebuilt(const XlsxRead& read, bool an_file) {
  const qevra::formats::XlsxWorkbook& book = read.value;
  const std::optional<std::string> written = qevra::formats::BuildXlsx(book, book.texts, an_file);
  QEVRA_FUZZ_CHECK(written.has_value());
  std::size_t text = 0;
  for (const std::u16string& t : book.texts)
    text += t.size();
  const XlsxRead again = qevra::formats::ReadXlsxFromBytes(*written);
  QEVRA_FUZZ_CHECK(again.outcome == Outcome::kDone || text >= kSmallText);
  if (again.outcome != Outcome::kDone)
    return;
  QEVRA_FUZZ_CHECK(again.value.texts == book.texts);
  QEVRA_FUZZ_CHECK(again.value.sheets == book.sheets);
  QEVRA_FUZZ_CHECK(again.value.names == book.names);
  QEVRA_FUZZ_CHECK(again.value.date1904 == book.date1904);
  // A workbook without styles is given minimal ones; any other keeps its own.
  QEVRA_FUZZ_CHECK(!book.styles || again.value.styles == book.styles);
  QEVRA_FUZZ_CHECK(again.value.styles.has_value());
  QEVRA_FUZZ_CHECK(again.value.strict == book.strict);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const XlsxRead read = qevra::formats::ReadXlsxFromBytes(qevra::fuzz::AsChars(data, size));
  if (read.outcome != Outcome::kDone) {
    QEVRA_FUZZ_CHECK(read.value.sheets.empty() && read.value.texts.empty());
    return 0;
  }
  CheckRebuilt(read, false);
  CheckRebuilt(read, true);
  return 0;
}
