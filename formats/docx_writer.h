// formats/docx_writer.h
//
// Writing Word documents (.docx): new minimal documents made of paragraphs of text.
//
// No Qt. Safe to call from any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "formats/docx_common.h"

namespace qevra::formats {

// The bytes of a new document holding exactly `paragraphs` (none at all for an empty
// list); "\t" is written as a tab and "\n" as a line break inside its paragraph (so are
// "\r\n" and a lone "\r", one break each). Returns nullopt when a paragraph holds a
// character that XML 1.0 cannot carry (U+0000 to U+001F other than tab, LF and CR,
// U+FFFE, U+FFFF, or a lone surrogate), and when the document would be over a cap that
// ReadDocx keeps: more than kMaxDocxParagraphs paragraphs, a main part over
// kDocxMainPartCap, text over kMaxDocxTextBytes, or more elements than kMaxDocxElements
// (each tab and line break is one).
std::optional<std::string> BuildDocx(const std::vector<std::u16string>& paragraphs);

}  // namespace qevra::formats
