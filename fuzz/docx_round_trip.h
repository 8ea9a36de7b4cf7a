// fuzz/docx_round_trip.h
//
// The property both Word fuzz targets check on what the reader gives: BuildDocx can
// write it again, and reading that document gives it back. The one change BuildDocx
// makes: CR LF, a lone CR and LF are each written as one line break, which reads back as
// LF.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "formats/docx_file.h"
#include "formats/text_file.h"
#include "fuzz/fuzz_support.h"

namespace qevra::fuzz {

inline std::vector<std::u16string> WithUnifiedLineEnds(std::vector<std::u16string> paragraphs) {
  for (std::u16string& paragraph : paragraphs) {
    paragraph = formats::UnifyLineEnds(paragraph);
  }
  return paragraphs;
}

// BuildDocx's document for `paragraphs`, read back; nullopt when BuildDocx refuses them.
inline std::optional<std::vector<std::u16string>> BuildAndRead(
    const std::vector<std::u16string>& paragraphs) {
  const std::optional<std::string> document = formats::BuildDocx(paragraphs);
  if (!document) {
    return std::nullopt;
  }
  formats::Result<std::vector<std::u16string>> back =
      formats::ReadDocx(WriteTempFile("built.docx", *document));
  QEVRA_FUZZ_CHECK(back.ok());
  return std::move(back.value);
}

// Checks what ReadDocx gave for some input.
inline void CheckReadParagraphs(const std::vector<std::u16string>& read) {
  const std::optional<std::vector<std::u16string>> again = BuildAndRead(read);
  QEVRA_FUZZ_CHECK(again.has_value());  // read text is always text a document can hold
  QEVRA_FUZZ_CHECK(*again == WithUnifiedLineEnds(read));
}

}  // namespace qevra::fuzz
