// formats/docx_reader.h
//
// Reading Word documents (.docx): the text of their paragraphs in document order.
// Hostile packages (zip bombs, DTDs, unknown compression, more paragraphs or text than
// the caps of docx_common.h) are refused, never followed. Time and memory are linear in
// the size of the inflated main part, which is held once (twice while it is handed to
// the XML parser), whatever the XML's shape.
//
// No Qt. Safe to call from any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "formats/docx_common.h"
#include "formats/outcome.h"

namespace qevra::formats {

// The paragraphs of the document's main part, in document order, including those in
// table cells (nested too), content controls and text boxes (each box's paragraphs right
// after the paragraph that anchors it); each as its text, with a tab as "\t" and a line
// break as "\n". Hidden text (w:vanish, on a run or through its style) is kept like any
// other: leaving it out would lose it, and it comes back as ordinary text once decrypted.
// Inserted text and field results count; deleted and moved-away text, field
// instructions, furigana guide text and tab-stop definitions do not. A paragraph whose
// mark is a tracked deletion is joined with the next paragraph at the same place, as
// Word shows the document without the deletion. Of alternate content one branch is
// read: the first mc:Choice whose required namespaces are all ones the reader reads (the
// main namespace, drawings, shapes and VML, which hold text boxes), else the Fallback.
// A w:altChunk is replaced by the paragraphs of the part it imports, as Word shows them: a
// WordprocessingML part read like the main part (and its own imports, 8 deep at most), or
// a plain-text part (UTF-8, or UTF-16 by its byte-order mark), one paragraph a line; a
// part of any other type (HTML, RTF, ...) refuses the document, which would otherwise
// lose its text.
// kWordReadError when the file cannot be opened or read as a document: not a regular
// file, not a zip, no main document part, malformed XML, any DTD, an item encrypted or
// packed other than stored or deflated, a part inflating past its cap (kDocxMainPartCap
// for all a document inflates: its main part, the parts it imports, their relationships;
// 1 MiB for each relationships part and the content types), an imported part that cannot
// be found or read, more than 1,000 imports, more than kMaxDocxParagraphs paragraphs,
// more start tags or attributes than kMaxDocxElements, kMaxDocxAttributes or
// kMaxDocxAttributesPerElement, nesting deeper than 512, more than 20,000 items, an item
// name twice. kTooManyCharacters past kMaxDocxTextBytes of text; kPasswordOrOldFormat for
// a compound file (a password-protected document, or an old .doc under this name);
// kStopped soon after `stop` is asked to stop.
[[nodiscard]] Result<std::vector<std::u16string>> ReadDocx(const std::filesystem::path& path,
                                                           const std::stop_token& stop = {});

// The same for a package held in memory, such as the bytes BuildDocx made.
[[nodiscard]] Result<std::vector<std::u16string>> ReadDocxFromBytes(
    std::string_view bytes, const std::stop_token& stop = {});

}  // namespace qevra::formats
