// jobs/docx_file.h
//
// Word documents (.docx): the text of their paragraphs in document order, and new
// minimal documents made of paragraphs of text. Hostile packages (zip bombs, DTDs,
// unknown compression) are refused, never followed.
//
// No Qt. Safe to call from any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qevra::jobs {

// The paragraphs of the document's main part, in document order, including those in
// table cells (nested too), content controls and text boxes (each box's paragraphs right
// after the paragraph that anchors it); each as its visible text, with a tab as "\t" and
// a line break as "\n". Inserted text and field results count; deleted and moved-away
// text, field instructions, furigana guide text and tab-stop definitions do not, and of
// alternate content only one branch is read. Returns nullopt when the file cannot be
// opened or read as a document: not a zip, no main document part, malformed XML, any
// DTD, an item encrypted or packed other than stored or deflated, a part inflating past its
// cap (64 MiB for the main part), nesting deeper than 512, more than 20,000 items.
std::optional<std::vector<std::u16string>> ReadDocxParagraphs(const std::filesystem::path& path);

// The bytes of a new document holding exactly `paragraphs` (none at all for an empty
// list); "\t" is written as a tab and "\n" as a line break inside its paragraph (so are
// "\r\n" and a lone "\r", one break each). Returns nullopt when a paragraph holds a
// character that XML 1.0 cannot carry: U+0000 to U+001F other than tab, LF and CR,
// U+FFFE, U+FFFF, or a lone surrogate.
std::optional<std::string> BuildDocx(const std::vector<std::u16string>& paragraphs);

}  // namespace qevra::jobs
