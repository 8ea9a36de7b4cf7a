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
// table cells (nested too), content controls and text boxes; each as its visible text,
// with a tab as "\t" and a line break as "\n". Returns nullopt when the file cannot be
// opened or read as a document.
std::optional<std::vector<std::u16string>> ReadDocxParagraphs(const std::filesystem::path& path);

// The bytes of a new document holding exactly `paragraphs` (none at all for an empty
// list); "\t" is written as a tab and "\n" as a line break inside its paragraph. Returns
// nullopt when a paragraph holds a character that XML 1.0 cannot carry.
std::optional<std::string> BuildDocx(const std::vector<std::u16string>& paragraphs);

}  // namespace qevra::jobs
