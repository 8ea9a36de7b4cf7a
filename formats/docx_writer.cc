// formats/docx_writer.cc
//
// The six parts of a minimal package are built as text and zipped in memory.

#include "formats/docx_writer.h"

#include <optional>
#include <string_view>
#include <utility>

#include "formats/text_codecs.h"

namespace qevra::formats {
namespace {

using open_xml::ZipInMemory;
using open_xml::ZipPart;

using open_xml::kXmlDeclaration;

constexpr std::string_view kRelationshipTypes =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
constexpr std::string_view kWordTypes =
    "application/vnd.openxmlformats-officedocument.wordprocessingml.";

// 10.5 pt text with a Japanese font, and a Normal style that is not justified (a
// justified line that ends in a break is stretched across the page).
constexpr std::string_view kStyles =
    "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
    "<w:docDefaults><w:rPrDefault><w:rPr>"
    "<w:rFonts w:ascii=\"游明朝\" w:eastAsia=\"游明朝\" w:hAnsi=\"游明朝\" "
    "w:cs=\"Times New Roman\"/>"
    "<w:kern w:val=\"2\"/><w:sz w:val=\"21\"/><w:szCs w:val=\"22\"/>"
    "<w:lang w:val=\"en-US\" w:eastAsia=\"ja-JP\" w:bidi=\"ar-SA\"/>"
    "</w:rPr></w:rPrDefault><w:pPrDefault/></w:docDefaults>"
    "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\">"
    "<w:name w:val=\"Normal\"/><w:qFormat/><w:pPr><w:widowControl w:val=\"0\"/></w:pPr>"
    "</w:style>"
    "</w:styles>";

// Compatibility mode 15, so Word opens the file in its normal mode.
constexpr std::string_view kSettings =
    "<w:settings xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
    "<w:defaultTabStop w:val=\"840\"/>"
    "<w:compat><w:compatSetting w:name=\"compatibilityMode\" "
    "w:uri=\"http://schemas.microsoft.com/office/word\" w:val=\"15\"/></w:compat>"
    "</w:settings>";

constexpr std::string_view kDocumentStart =
    "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
    "<w:body>";

// A4 with the margins of a blank Japanese document. A section is not a paragraph.
constexpr std::string_view kDocumentEnd =
    "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/>"
    "<w:pgMar w:top=\"1985\" w:right=\"1701\" w:bottom=\"1701\" w:left=\"1701\" "
    "w:header=\"851\" w:footer=\"992\" w:gutter=\"0\"/>"
    "<w:cols w:space=\"425\"/><w:docGrid w:type=\"lines\" w:linePitch=\"360\"/></w:sectPr>"
    "</w:body></w:document>";

// Appends one paragraph: nothing but <w:p/> when empty, else one run in which a tab is
// <w:tab/>, a line end (LF, CR LF or a lone CR) is <w:br/>, and the text between them
// is <w:t> with its spaces kept; adds to `text_bytes` the bytes of text the reader
// will take from it (a tab or a break is one). False when `text` holds a character
// that XML 1.0 cannot carry (or a lone surrogate).
bool AppendParagraph(std::u16string_view text, std::string& out, std::size_t& text_bytes) {
  if (text.empty()) {
    out += "<w:p/>";
    return true;
  }
  out += "<w:p><w:r>";
  std::string pending;  // escaped UTF-8 of the current <w:t>
  const auto flush = [&] {
    if (pending.empty())
      return;
    out += "<w:t xml:space=\"preserve\">";
    out += pending;
    out += "</w:t>";
    pending.clear();
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::optional<char32_t> character = CodePointAt(text, i);
    if (!character)
      return false;
    const char32_t c = *character;
    switch (c) {
      case u'\t':
        ++text_bytes;
        flush();
        out += "<w:tab/>";
        break;
      case u'\r':
        if (i + 1 < text.size() && text[i + 1] == u'\n')
          ++i;
        [[fallthrough]];
      case u'\n':
        ++text_bytes;
        flush();
        out += "<w:br/>";
        break;
      case u'&':
        ++text_bytes;
        pending += "&amp;";
        break;
      case u'<':
        ++text_bytes;
        pending += "&lt;";
        break;
      case u'>':
        ++text_bytes;
        pending += "&gt;";
        break;
      default:
        if (!IsXmlChar(c))
          return false;
        const std::size_t before = pending.size();
        AppendUtf8(c, pending);
        text_bytes += pending.size() - before;
    }
  }
  flush();
  out += "</w:r></w:p>";
  return true;
}

// The main part for `paragraphs`, or nothing when a paragraph cannot be written or the
// part would be over a cap that the reader keeps.
std::optional<std::string> MainPart(const std::vector<std::u16string>& paragraphs) {
  if (paragraphs.size() > kMaxDocxParagraphs)
    return std::nullopt;
  std::string document(kXmlDeclaration);
  document += kDocumentStart;
  std::size_t text_bytes = 0;
  for (const std::u16string& paragraph : paragraphs) {
    if (!AppendParagraph(paragraph, document, text_bytes))
      return std::nullopt;
    if (text_bytes > kMaxDocxTextBytes || document.size() > kDocxMainPartCap)
      return std::nullopt;
  }
  document += kDocumentEnd;
  if (document.size() > kDocxMainPartCap || !open_xml::MarkupWithinCaps(document, kDocxMarkup))
    return std::nullopt;
  return document;
}

std::optional<std::string> BuildPackage(const std::vector<std::u16string>& paragraphs) {
  std::optional<std::string> document = MainPart(paragraphs);
  if (!document)
    return std::nullopt;

  const auto with_declaration = [](std::string_view xml) {
    std::string part(kXmlDeclaration);
    part += xml;
    return part;
  };
  const std::string types(kRelationshipTypes);
  const std::string word(kWordTypes);
  const open_xml::PartType part_types[] = {
      {"word/document.xml", word + "document.main+xml"},
      {"word/styles.xml", word + "styles+xml"},
      {"word/settings.xml", word + "settings+xml"},
  };
  const open_xml::RelationshipToWrite package_relationships[] = {
      {"rId1", types + "officeDocument", "word/document.xml"}};
  const open_xml::RelationshipToWrite document_relationships[] = {
      {"rId1", types + "styles", "styles.xml"}, {"rId2", types + "settings", "settings.xml"}};
  const std::vector<ZipPart> parts = {
      {"[Content_Types].xml", open_xml::ContentTypesXml(part_types)},
      {"_rels/.rels", open_xml::RelationshipsXml(package_relationships)},
      {"word/document.xml", std::move(*document)},
      {"word/_rels/document.xml.rels", open_xml::RelationshipsXml(document_relationships)},
      {"word/styles.xml", with_declaration(kStyles)},
      {"word/settings.xml", with_declaration(kSettings)},
  };
  return ZipInMemory(parts);
}

}  // namespace

std::optional<std::string> BuildDocx(const std::vector<std::u16string>& paragraphs) {
  try {
    return BuildPackage(paragraphs);
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace qevra::formats
