// formats/docx_reader.cc
//
// The package is opened, guarded and parsed by open_xml_package; this file holds what
// is Word's own. The main part is found through the package relationships, never assumed
// to be word/document.xml.

#include "formats/docx_reader.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

#include "formats/open_xml_package.h"
#include "formats/text_codecs.h"

namespace qevra::formats {
namespace {

using docx_detail::AppendUtf8;
using docx_detail::IsXmlChar;
using open_xml::XmlAttributes;
using open_xml::XmlName;

// ---------------------------------------------------------------------------
// Names and limits.

constexpr std::string_view kWordTransitional =
    "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr std::string_view kWordStrict = "http://purl.oclc.org/ooxml/wordprocessingml/main";
constexpr std::string_view kMarkupCompatibility =
    "http://schemas.openxmlformats.org/markup-compatibility/2006";
constexpr std::string_view kMathTransitional =
    "http://schemas.openxmlformats.org/officeDocument/2006/math";
constexpr std::string_view kMathStrict = "http://purl.oclc.org/ooxml/officeDocument/math";
constexpr std::size_t kMaxFields = 64;  // complex fields open at once

// Subtrees in the main namespace whose text is not the paragraph's visible text:
// properties (w:pPr holds tab stops as w:tab), deleted and moved-away text, field
// instructions, furigana guide text, and references to other parts.
constexpr std::array<std::string_view, 24> kSkippedWordElements = {
    "commentReference",
    "customXmlPr",
    "del",
    "delInstrText",
    "delText",
    "endnoteReference",
    "fldData",
    "footnoteReference",
    "instrText",
    "moveFrom",
    "object",
    "pPr",
    "rPr",
    "rt",
    "rubyPr",
    "sdtEndPr",
    "sdtPr",
    "sectPr",
    "smartTagPr",
    "tblGrid",
    "tblPr",
    "tblPrEx",
    "tcPr",
    "trPr",
};

// ---------------------------------------------------------------------------
// Small helpers.

bool IsWordNamespace(std::string_view uri) {
  return uri == kWordTransitional || uri == kWordStrict;
}

bool IsMathNamespace(std::string_view uri) {
  return uri == kMathTransitional || uri == kMathStrict;
}

// The value of the attribute `local` in the main namespace (word_namespace) or in no
// namespace, or nullopt.
std::optional<std::string_view> FindAttribute(const XmlAttributes& attributes, bool word_namespace,
                                              std::string_view local) {
  return attributes.Find(local, [word_namespace](std::string_view uri) {
    return word_namespace ? IsWordNamespace(uri) : uri.empty();
  });
}

int HexValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// A parse's own record: whether a handler refused the input, and the current element
// depth. The package module caps the depth and watches the stop request.
struct ParseGuard {
  bool failed = false;
  int depth = 0;
};

void Refuse(ParseGuard& guard) {
  guard.failed = true;
}

// ---------------------------------------------------------------------------
// Package relationships: where the main part is.

// The first internal officeDocument relationship of the package names the main part.
std::optional<open_xml::Package::Item> FindMainPart(open_xml::Package& package,
                                                    const std::stop_token& stop) {
  const std::optional<std::vector<open_xml::Relationship>> relationships =
      package.Relationships("", stop);
  if (!relationships)
    return std::nullopt;
  const auto main = std::find_if(relationships->begin(), relationships->end(),
                                 [](const open_xml::Relationship& r) {
                                   return r.type == open_xml::kOfficeDocumentTransitional ||
                                          r.type == open_xml::kOfficeDocumentStrict;
                                 });
  if (main == relationships->end() || !main->target)
    return std::nullopt;
  return package.Locate(*main->target);
}

// ---------------------------------------------------------------------------
// The main part: paragraphs and their text.

struct OpenParagraph {
  int depth = 0;
  std::string text;                   // UTF-8, as expat reports it
  std::vector<std::u16string> inner;  // text-box paragraphs, listed after this one
};

// An mc:AlternateContent being read: exactly one of its branches is.
struct Alternative {
  int depth = 0;
  bool branch_taken = false;
};

struct DocumentState {
  ParseGuard guard;
  int skip_depth = 0;    // depth of the subtree being skipped; 0 when none
  bool in_text = false;  // inside a w:t whose characters count
  // Complex fields open at this point of the document (they may span paragraphs):
  // true while the field is still in its instruction, which is hidden.
  std::vector<bool> fields;
  int fields_in_instruction = 0;
  std::vector<Alternative> alternatives;
  std::vector<OpenParagraph> open;  // the paragraph being read, and those around it
  std::vector<std::u16string> paragraphs;
  std::size_t paragraph_count = 0;  // every w:p opened so far
  std::size_t text_bytes = 0;       // every byte of text taken so far
};

// Takes `count` more bytes of text into the count; false (the parse refused) past the
// cap.
bool TakeText(DocumentState& state, std::size_t count) {
  state.text_bytes += count;
  if (state.text_bytes <= kMaxDocxTextBytes)
    return true;
  Refuse(state.guard);
  return false;
}

void AppendText(DocumentState& state, std::string_view utf8) {
  if (state.open.empty() || state.fields_in_instruction > 0)
    return;
  if (TakeText(state, utf8.size()))
    state.open.back().text += utf8;
}

void OnFieldChar(DocumentState& state, std::optional<std::string_view> type) {
  if (!type)
    return;
  const std::string_view kind = *type;
  if (kind == "begin") {
    if (state.fields.size() >= kMaxFields)
      return Refuse(state.guard);
    state.fields.push_back(true);
    ++state.fields_in_instruction;
  } else if (kind == "separate") {
    if (!state.fields.empty() && state.fields.back()) {
      state.fields.back() = false;
      --state.fields_in_instruction;
    }
  } else if (kind == "end") {
    if (!state.fields.empty()) {
      if (state.fields.back())
        --state.fields_in_instruction;
      state.fields.pop_back();
    }
  }
}

void OnSymbol(DocumentState& state, std::optional<std::string_view> code) {
  if (!code)
    return;
  const std::string_view hex = *code;
  if (hex.empty() || hex.size() > 4)
    return;
  char32_t value = 0;
  for (const char c : hex) {
    const int digit = HexValue(c);
    if (digit < 0)
      return;
    value = value * 16 + static_cast<char32_t>(digit);
  }
  if (value < 0x20 || !IsXmlChar(value))
    return;
  std::string utf8;
  AppendUtf8(value, utf8);
  AppendText(state, utf8);
}

void OnWordElementStart(DocumentState& state, std::string_view local,
                        const XmlAttributes& attributes) {
  if (local == "p") {
    if (++state.paragraph_count > kMaxDocxParagraphs)
      return Refuse(state.guard);
    state.open.push_back({.depth = state.guard.depth});
  } else if (local == "t") {
    state.in_text = !state.open.empty() && state.fields_in_instruction == 0;
  } else if (local == "tab" || local == "ptab") {
    AppendText(state, "\t");
  } else if (local == "br") {
    const std::optional<std::string_view> type = FindAttribute(attributes, true, "type");
    if (!type || *type == "textWrapping")
      AppendText(state, "\n");
  } else if (local == "cr") {
    AppendText(state, "\n");
  } else if (local == "noBreakHyphen") {
    AppendText(state, "-");
  } else if (local == "sym") {
    OnSymbol(state, FindAttribute(attributes, true, "char"));
  } else if (local == "fldChar") {
    OnFieldChar(state, FindAttribute(attributes, true, "fldCharType"));
  } else if (std::find(kSkippedWordElements.begin(), kSkippedWordElements.end(), local) !=
             kSkippedWordElements.end()) {
    state.skip_depth = state.guard.depth;
  }
  // Anything else (runs, hyperlinks, insertions, tables, content controls, drawings,
  // text boxes) is descended into.
}

void OnDocumentStart(DocumentState& state, const XmlName& element,
                     const XmlAttributes& attributes) {
  try {
    const int depth = ++state.guard.depth;
    if (state.skip_depth != 0)
      return;
    if (depth == 1) {
      if (!IsWordNamespace(element.uri) || element.local != "document")
        Refuse(state.guard);
      return;
    }
    if (!state.alternatives.empty() && state.alternatives.back().depth == depth - 1) {
      Alternative& alternative = state.alternatives.back();
      const bool is_branch = element.uri == kMarkupCompatibility &&
                             (element.local == "Choice" || element.local == "Fallback");
      if (!is_branch || alternative.branch_taken) {
        state.skip_depth = depth;
      } else {
        alternative.branch_taken = true;
      }
      return;
    }
    if (element.uri == kMarkupCompatibility) {
      if (element.local == "AlternateContent")
        state.alternatives.push_back({.depth = depth});
      return;
    }
    if (IsMathNamespace(element.uri)) {
      if (element.local == "oMath" || element.local == "oMathPara")
        state.skip_depth = depth;
      return;
    }
    if (IsWordNamespace(element.uri))
      OnWordElementStart(state, element.local, attributes);
  } catch (...) {
    Refuse(state.guard);
  }
}

// Ends the innermost open paragraph: it is listed, followed by the text-box paragraphs
// it anchors, after the paragraphs before it (or inside the paragraph around it).
void CloseParagraph(DocumentState& state) {
  OpenParagraph paragraph = std::move(state.open.back());
  state.open.pop_back();
  std::optional<std::u16string> text = Utf8ToUtf16(paragraph.text);
  if (!text)
    return Refuse(state.guard);
  std::vector<std::u16string>& list =
      state.open.empty() ? state.paragraphs : state.open.back().inner;
  list.push_back(std::move(*text));
  for (std::u16string& inner : paragraph.inner)
    list.push_back(std::move(inner));
}

void OnDocumentEnd(DocumentState& state, const XmlName& element) {
  if (state.guard.failed)
    return;
  try {
    const int depth = state.guard.depth--;
    if (state.skip_depth != 0) {
      if (depth == state.skip_depth)
        state.skip_depth = 0;
      return;
    }
    if (!state.alternatives.empty() && state.alternatives.back().depth == depth) {
      state.alternatives.pop_back();
      return;
    }
    if (!IsWordNamespace(element.uri))
      return;
    if (element.local == "t") {
      state.in_text = false;
    } else if (element.local == "p" && !state.open.empty() && state.open.back().depth == depth) {
      CloseParagraph(state);
    }
  } catch (...) {
    Refuse(state.guard);
  }
}

void OnDocumentCharacters(DocumentState& state, std::string_view characters) {
  if (state.guard.failed || !state.in_text || state.skip_depth != 0 || state.open.empty()) {
    return;
  }
  try {
    if (!TakeText(state, characters.size()))
      return;
    std::string& text = state.open.back().text;
    const std::size_t start = text.size();
    text.append(characters);
    // A line end written literally inside w:t is shown as a space.
    std::replace_if(
        text.begin() + static_cast<std::ptrdiff_t>(start), text.end(),
        [](char c) { return c == '\n' || c == '\r'; }, ' ');
  } catch (...) {
    Refuse(state.guard);
  }
}

// Hands the main part's events to the handlers above; each answer is whether the parse
// goes on.
class DocumentReader final : public open_xml::XmlHandler {
 public:
  explicit DocumentReader(DocumentState& state) : state_(state) {}

  bool Start(const XmlName& element, const XmlAttributes& attributes) override {
    OnDocumentStart(state_, element, attributes);
    return !state_.guard.failed;
  }
  bool End(const XmlName& element) override {
    OnDocumentEnd(state_, element);
    return !state_.guard.failed;
  }
  bool Text(std::string_view utf8) override {
    OnDocumentCharacters(state_, utf8);
    return !state_.guard.failed;
  }

 private:
  DocumentState& state_;
};

std::optional<std::vector<std::u16string>> ReadMainPart(open_xml::Package& package,
                                                        open_xml::Package::Item item,
                                                        const std::stop_token& stop) {
  DocumentState state;
  DocumentReader reader(state);
  if (!package.Parse(item, kDocxMainPartCap, kDocxMarkup, reader, stop) || state.guard.failed)
    return std::nullopt;
  return std::move(state.paragraphs);
}

// The paragraphs of `package`.
std::optional<std::vector<std::u16string>> ReadPackage(std::optional<open_xml::Package> package,
                                                       const std::stop_token& stop) {
  if (!package)
    return std::nullopt;
  const std::optional<open_xml::Package::Item> main_part = FindMainPart(*package, stop);
  if (!main_part)
    return std::nullopt;
  return ReadMainPart(*package, *main_part, stop);
}

std::optional<std::vector<std::u16string>> ReadPath(const std::filesystem::path& path,
                                                    const std::stop_token& stop) {
  return ReadPackage(open_xml::Package::Open(path), stop);
}

std::optional<std::vector<std::u16string>> ReadBytes(std::string_view bytes,
                                                     const std::stop_token& stop) {
  return ReadPackage(open_xml::Package::OpenBytes(bytes), stop);
}

}  // namespace

std::optional<std::vector<std::u16string>> ReadDocxParagraphs(const std::filesystem::path& path,
                                                              const std::stop_token& stop) {
  try {
    return ReadPath(path, stop);
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<std::vector<std::u16string>> ReadDocxParagraphsFromBytes(
    std::string_view bytes, const std::stop_token& stop) {
  try {
    return ReadBytes(bytes, stop);
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace qevra::formats
