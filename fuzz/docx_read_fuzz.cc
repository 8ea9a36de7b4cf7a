// fuzz/docx_read_fuzz.cc
//
// The Word reader on arbitrary bytes as a .docx file: it must refuse or read, never
// crash, hang or run out of memory, and what it reads must be a document BuildDocx can
// write again and the reader then gives back the same paragraphs. The bytes are also
// taken as UTF-16 text cut into paragraphs at every U+FFFF (a character no document can
// hold): when BuildDocx accepts them, reading its document gives them back exactly.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "jobs/docx_file.h"

namespace {

using qevra::jobs::BuildDocx;
using qevra::jobs::ReadDocxParagraphs;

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

// BuildDocx's document for `paragraphs`, read back; nullopt when BuildDocx refuses them.
std::optional<std::vector<std::u16string>> BuildAndRead(
    const std::vector<std::u16string>& paragraphs) {
  const std::optional<std::string> document = BuildDocx(paragraphs);
  if (!document) {
    return std::nullopt;
  }
  std::optional<std::vector<std::u16string>> back =
      ReadDocxParagraphs(qevra::fuzz::WriteTempFile("built.docx", *document));
  QEVRA_FUZZ_CHECK(back.has_value());
  return back;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::optional<std::vector<std::u16string>> read = ReadDocxParagraphs(
      qevra::fuzz::WriteTempFile("input.docx", qevra::fuzz::AsChars(data, size)));
  if (read) {
    const std::optional<std::vector<std::u16string>> again = BuildAndRead(*read);
    QEVRA_FUZZ_CHECK(again.has_value());  // read text is always text a document can hold
    QEVRA_FUZZ_CHECK(*again == *read);
  }

  const std::vector<std::u16string> paragraphs = Paragraphs(qevra::fuzz::AsUtf16(data, size));
  if (const std::optional<std::vector<std::u16string>> back = BuildAndRead(paragraphs)) {
    QEVRA_FUZZ_CHECK(*back == paragraphs);
  }
  return 0;
}
