// fuzz/docx_read_fuzz.cc
//
// The Word reader on arbitrary bytes as a .docx file: it must refuse or read, never
// crash, hang or run out of memory, and what it reads must survive BuildDocx and a second
// reading (docx_round_trip.h). The bytes are also taken as UTF-16 text cut into
// paragraphs at every U+FFFF (a character no document can hold): when BuildDocx accepts
// them, reading its document gives them back, line ends unified.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "formats/docx_file.h"
#include "fuzz/docx_round_trip.h"
#include "fuzz/fuzz_support.h"

namespace {

std::vector<std::u16string> Paragraphs(const std::u16string& text) {
  std::vector<std::u16string> paragraphs(1);
  for (const char16_t c : text) {
    if (c == u'\uFFFF') {
      paragraphs.emplace_back();
    } else {
      paragraphs.back().push_back(c);
    }
  }
  return paragraphs;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const qevra::formats::Result<std::vector<std::u16string>> read = qevra::formats::ReadDocx(
      qevra::fuzz::WriteTempFile("input.docx", qevra::fuzz::AsChars(data, size)));
  if (read.ok()) {
    qevra::fuzz::CheckReadParagraphs(read.value);
  }

  const std::vector<std::u16string> paragraphs = Paragraphs(qevra::fuzz::AsUtf16(data, size));
  if (const std::optional<std::vector<std::u16string>> back =
          qevra::fuzz::BuildAndRead(paragraphs)) {
    QEVRA_FUZZ_CHECK(*back == qevra::fuzz::WithUnifiedLineEnds(paragraphs));
  }
  return 0;
}
