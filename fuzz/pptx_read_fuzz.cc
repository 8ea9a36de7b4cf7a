// fuzz/pptx_read_fuzz.cc
//
// The PowerPoint reader on arbitrary bytes as a deck: it must refuse or read, never crash,
// hang or run out of memory. A deck it reads must be written again in place (with its own
// texts, as a fu_ deck, and with digit strings, as an an_ deck), and each written deck must
// read back with the same units.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "formats/pptx_file.h"
#include "fuzz/fuzz_support.h"

namespace {

using qevra::formats::PptxRead;
using qevra::formats::PptxStatus;

void CheckRewritten(const PptxRead& read, const std::vector<std::u16string>& texts) {
  const std::optional<std::string> written = qevra::formats::BuildPptx(*read.layout, texts);
  // The units were read from XML, so they can always be written back.
  QEVRA_FUZZ_CHECK(written.has_value());
  const PptxRead again = qevra::formats::ReadPptxFromBytes(*written);
  QEVRA_FUZZ_CHECK(again.status == PptxStatus::kRead);
  QEVRA_FUZZ_CHECK(again.texts == texts);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(qevra::fuzz::AsChars(data, size));
  const PptxRead read = qevra::formats::ReadPptxFromBytes(bytes);
  if (read.status != PptxStatus::kRead) {
    QEVRA_FUZZ_CHECK(read.texts.empty() && read.layout == nullptr);
    return 0;
  }
  QEVRA_FUZZ_CHECK(read.layout != nullptr);
  CheckRewritten(read, read.texts);
  std::vector<std::u16string> digits;
  for (std::size_t i = 0; i < read.texts.size(); ++i)
    digits.push_back(u"1234567890" + std::u16string(i % 7, u'9'));
  CheckRewritten(read, digits);
  return 0;
}
