// formats/docx_reader.cc
//
// Hidden text (w:vanish) is read like any other text: an an_ file that left it out would
// lose it for good, and it comes back as ordinary text in the decrypted document.
//
// The package is opened, guarded and parsed by open_xml_package; this file holds what
// is Word's own. The main part is found through the package relationships, never assumed
// to be word/document.xml.

#include "formats/docx_reader.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "formats/open_xml_package.h"
#include "formats/text_codecs.h"

namespace qevra::formats {
namespace {

using open_xml::XmlAttributes;
using open_xml::XmlName;

// ---------------------------------------------------------------------------
// Names and limits.

constexpr std::string_view kWordTransitional =
    "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr std::string_view kWordStrict = "http://purl.oclc.org/ooxml/wordprocessingml/main";
constexpr std::string_view kMarkupCompatibility =
    "http://schemas.openxmlformats.org/markup-compatibility/2006";
// Namespaces whose content the reader reads, as a mc:Choice may require them: the main
// one, and those of the drawings, shapes and VML text boxes that hold w:txbxContent.
constexpr std::array<std::string_view, 10> kUnderstoodNamespaces = {
    "http://schemas.openxmlformats.org/wordprocessingml/2006/main",
    "http://purl.oclc.org/ooxml/wordprocessingml/main",
    "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing",
    "http://purl.oclc.org/ooxml/drawingml/wordprocessingDrawing",
    "http://schemas.openxmlformats.org/drawingml/2006/main",
    "http://purl.oclc.org/ooxml/drawingml/main",
    "http://schemas.microsoft.com/office/word/2010/wordprocessingShape",
    "http://schemas.microsoft.com/office/word/2010/wordprocessingGroup",
    "http://schemas.microsoft.com/office/word/2010/wordprocessingCanvas",
    "urn:schemas-microsoft-com:vml",
};
constexpr std::string_view kMathTransitional =
    "http://schemas.openxmlformats.org/officeDocument/2006/math";
constexpr std::string_view kMathStrict = "http://purl.oclc.org/ooxml/officeDocument/math";
constexpr std::size_t kMaxFields = 64;  // complex fields open at once

// Subtrees in the main namespace whose text is not part of the paragraph's text:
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
// The main part: paragraphs and their text.

struct OpenParagraph {
  int depth = 0;
  std::string text;                   // UTF-8, as expat reports it
  std::vector<std::u16string> inner;  // text-box paragraphs, listed after this one
  bool mark_deleted = false;          // its paragraph mark is a tracked deletion
};

// An mc:AlternateContent being read: exactly one of its branches is.
struct Alternative {
  int depth = 0;
  bool branch_taken = false;
};

// What the reader of the main part and of the parts it imports share.
struct ImportContext {
  open_xml::Package* package = nullptr;
  const std::stop_token* stop = nullptr;
  std::optional<open_xml::ContentTypes> types;  // read at the first import
  std::size_t imports = 0;                      // parts imported so far
  bool too_much_text = false;                   // refused past kMaxDocxTextBytes
};

struct DocumentState {
  ParseGuard guard;
  ImportContext* context = nullptr;
  std::string part;      // the item name of the part being read
  int import_depth = 0;  // 0 for the main part, 1 for a part it imports, and so on
  // This part's relationships by their Id (the first of an Id counts), read when needed.
  std::optional<std::unordered_map<std::string, open_xml::Relationship>> relationships;
  int skip_depth = 0;    // depth of the subtree being skipped; 0 when none
  bool in_text = false;  // inside a w:t whose characters count
  // Complex fields open at this point of the document (they may span paragraphs):
  // true while the field is still in its instruction, which is hidden.
  std::vector<bool> fields;
  int fields_in_instruction = 0;
  std::vector<Alternative> alternatives;
  // For each namespace prefix in scope that names a namespace of kUnderstoodNamespaces,
  // or did in an outer declaration: whether each of its declarations does, innermost last
  // (never empty). Every declaration of a prefix listed here is listed, so the end of an
  // unlisted one never meets a listed prefix.
  std::unordered_map<std::string, std::vector<bool>> prefixes;
  std::vector<OpenParagraph> open;  // the paragraph being read, and those around it
  // While the innermost open paragraph's w:pPr is skipped: its depth, and the depth of its
  // w:rPr (the paragraph mark's own run properties) while that is open; 0 otherwise.
  int properties_depth = 0;
  int mark_properties_depth = 0;
  // A paragraph whose mark was deleted: the next paragraph at the same place begins with
  // it, as in Word's view without the deletion. Listed on its own when none follows.
  std::optional<OpenParagraph> carried;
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
  state.context->too_much_text = true;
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

// Where a paragraph that ends here is listed: after the paragraphs before it, or inside
// the paragraph around it.
std::vector<std::u16string>& ListHere(DocumentState& state) {
  return state.open.empty() ? state.paragraphs : state.open.back().inner;
}

// Lists `paragraph`, followed by the text-box paragraphs it anchors.
void List(DocumentState& state, OpenParagraph paragraph) {
  std::optional<std::u16string> text = Utf8ToUtf16(paragraph.text);
  if (!text)
    return Refuse(state.guard);
  std::vector<std::u16string>& list = ListHere(state);
  list.push_back(std::move(*text));
  for (std::u16string& inner : paragraph.inner)
    list.push_back(std::move(inner));
}

// Lists the paragraph whose mark was deleted, if there is one, as it stands.
void ListCarried(DocumentState& state) {
  if (!state.carried)
    return;
  OpenParagraph paragraph = std::move(*state.carried);
  state.carried.reset();
  List(state, std::move(paragraph));
}

// Inside the skipped w:pPr of the innermost open paragraph: a w:del (or w:moveFrom) in
// its w:rPr makes the paragraph mark itself a tracked deletion.
void OnParagraphPropertyStart(DocumentState& state, int depth, const XmlName& element) {
  if (!IsWordNamespace(element.uri))
    return;
  if (depth == state.properties_depth + 1 && element.local == "rPr") {
    state.mark_properties_depth = depth;
  } else if (state.mark_properties_depth != 0 && depth == state.mark_properties_depth + 1 &&
             (element.local == "del" || element.local == "moveFrom")) {
    state.open.back().mark_deleted = true;
  }
}

// Whether a mc:Choice whose Requires attribute is `required` is to be read: every prefix
// it lists names a namespace the reader understands. A Choice that requires nothing is
// malformed and is not read.
bool ChoiceUnderstood(const DocumentState& state, std::optional<std::string_view> required) {
  if (!required)
    return false;
  std::string_view list = *required;
  bool any = false;
  while (!list.empty()) {
    const std::size_t start = list.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos)
      break;
    list.remove_prefix(start);
    const std::size_t end = std::min(list.find_first_of(" \t\r\n"), list.size());
    const auto found = state.prefixes.find(std::string(list.substr(0, end)));
    if (found == state.prefixes.end() || !found->second.back())
      return false;
    any = true;
    list.remove_prefix(end);
  }
  return any;
}

// ---------------------------------------------------------------------------
// Imported parts (w:altChunk): Word shows another part of the package in their place.

constexpr int kMaxImportDepth = 8;  // a part that imports a part that imports ...
// Parts imported by one document, each import counted. Word writes a few; the cap keeps
// the look-ups of each (linear in the package's items) far from quadratic.
constexpr std::size_t kMaxImports = 1000;

constexpr std::array<std::string_view, 2> kRelationshipsNamespaces = {
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships",
    "http://purl.oclc.org/ooxml/officeDocument/relationships",
};

// The main parts of documents and templates, with and without macros, in lower case.
constexpr std::array<std::string_view, 4> kWordMainContentTypes = {
    "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml",
    "application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml",
    "application/vnd.ms-word.document.macroenabled.main+xml",
    "application/vnd.ms-word.template.macroenabledtemplate.main+xml",
};

bool ReadWordPart(DocumentState& state, open_xml::Package::Item item);

// The part that the w:altChunk with `attributes` imports: its r:id, looked up in the
// relationships of the part being read.
std::optional<std::string> ChunkPart(DocumentState& state, const XmlAttributes& attributes) {
  const std::optional<std::string_view> id = attributes.Find("id", [](std::string_view uri) {
    return std::find(kRelationshipsNamespaces.begin(), kRelationshipsNamespaces.end(), uri) !=
           kRelationshipsNamespaces.end();
  });
  ImportContext& context = *state.context;
  if (!id || state.import_depth >= kMaxImportDepth || ++context.imports > kMaxImports)
    return std::nullopt;
  if (!state.relationships) {
    std::optional<std::vector<open_xml::Relationship>> list =
        context.package->Relationships(state.part, *context.stop);
    if (!list)
      return std::nullopt;
    state.relationships.emplace();
    for (open_xml::Relationship& relationship : *list)
      state.relationships->emplace(relationship.id, std::move(relationship));
  }
  const auto found = state.relationships->find(std::string(*id));
  if (found == state.relationships->end())
    return std::nullopt;
  return found->second.target;
}

bool ReadWordXml(DocumentState& state, std::string&& xml);

// Reads the WordprocessingML part `part` as the main part is read, its paragraphs listed
// here and counted with the others. A part that is itself a whole Word package (a zip, as
// document-merge tools write under the main document's content type) gives its main
// document in its place: what that package inflates is charged to this one's budget, and
// its own imports count as imports here.
bool ImportWordPart(DocumentState& state, open_xml::Package::Item item, const std::string& part) {
  ImportContext& context = *state.context;
  std::optional<std::string> bytes =
      context.package->Inflate(item, kDocxMainPartCap, *context.stop);
  if (!bytes)
    return false;
  DocumentState imported;
  imported.context = state.context;
  imported.part = part;
  imported.import_depth = state.import_depth + 1;
  imported.paragraph_count = state.paragraph_count;
  imported.text_bytes = state.text_bytes;
  bool read = false;
  if (bytes->starts_with("PK\x03\x04")) {
    const std::uint64_t budget = context.package->Budget();
    open_xml::OpenedPackage inner = open_xml::Package::OpenBytes(*bytes, budget);
    std::optional<std::string> main =
        inner.package ? inner.package->MainPart(*context.stop) : std::nullopt;
    const std::optional<open_xml::Package::Item> inner_item =
        main ? inner.package->Locate(*main) : std::nullopt;
    if (!inner_item)
      return false;
    ImportContext inner_context{
        .package = &*inner.package, .stop = context.stop, .imports = context.imports};
    imported.context = &inner_context;
    imported.part = std::move(*main);
    read = ReadWordPart(imported, *inner_item);
    context.imports = inner_context.imports;
    context.too_much_text = context.too_much_text || inner_context.too_much_text;
    context.package->Spend(budget - inner.package->Budget());
  } else {
    read = ReadWordXml(imported, std::move(*bytes));
  }
  if (!read)
    return false;
  state.paragraph_count = imported.paragraph_count;
  state.text_bytes = imported.text_bytes;
  std::vector<std::u16string>& list = ListHere(state);
  for (std::u16string& paragraph : imported.paragraphs)
    list.push_back(std::move(paragraph));
  return true;
}

// Reads a plain-text part: UTF-8 (a byte-order mark left out) or UTF-16 by its
// byte-order mark, one paragraph for each line (CR LF, CR or LF ends one; the last line
// end makes none). False when it does not decode or holds a character a document cannot
// (a control code other than a tab).
bool ImportTextPart(DocumentState& state, open_xml::Package::Item item) {
  const std::optional<std::string> bytes =
      state.context->package->Inflate(item, kDocxMainPartCap, *state.context->stop);
  if (!bytes || !TakeText(state, bytes->size()))
    return false;
  std::string_view content = *bytes;
  const std::optional<Encoding> utf16 = Utf16ByteOrderMark(content);
  if (utf16) {
    content.remove_prefix(2);
  } else if (content.starts_with("\xEF\xBB\xBF")) {
    content.remove_prefix(3);
  }
  const std::optional<std::u16string> text = DecodeText(content, utf16.value_or(Encoding::kUtf8));
  if (!text)
    return false;
  std::vector<std::u16string> lines(1);
  for (std::size_t i = 0; i < text->size(); ++i) {
    const char16_t c = (*text)[i];
    if (c == u'\r' || c == u'\n') {
      if (c == u'\r' && i + 1 < text->size() && (*text)[i + 1] == u'\n')
        ++i;
      lines.emplace_back();
    } else if ((c < 0x20 && c != u'\t') || c == 0xFFFE || c == 0xFFFF) {
      return false;
    } else {
      lines.back().push_back(c);
    }
  }
  if (lines.back().empty())
    lines.pop_back();  // after the last line end, or an empty part
  std::vector<std::u16string>& list = ListHere(state);
  for (std::u16string& line : lines) {
    if (++state.paragraph_count > kMaxDocxParagraphs)
      return false;
    list.push_back(std::move(line));
  }
  return true;
}

// The w:altChunk with `attributes`: the part it imports is read in its place, a
// WordprocessingML or plain-text part. Any other (HTML, RTF, ...) refuses the document:
// its text would be missing from both outputs.
void ImportChunk(DocumentState& state, const XmlAttributes& attributes) {
  ListCarried(state);  // a deleted mark does not join a paragraph with imported text
  ImportContext& context = *state.context;
  const std::optional<std::string> part = ChunkPart(state, attributes);  // counts the import
  const std::optional<open_xml::Package::Item> item =
      part ? context.package->Locate(*part) : std::nullopt;
  if (item && !context.types)
    context.types = context.package->ReadContentTypes(*context.stop);
  if (!item || !context.types)
    return Refuse(state.guard);
  const std::string type = context.types->Of(*part);
  bool read = false;
  if (std::find(kWordMainContentTypes.begin(), kWordMainContentTypes.end(), type) !=
      kWordMainContentTypes.end()) {
    read = ImportWordPart(state, *item, *part);
  } else if (type == "text/plain") {
    read = ImportTextPart(state, *item);
  }
  if (!read)
    Refuse(state.guard);
}

// ---------------------------------------------------------------------------
// The main namespace's elements.

void OnWordElementStart(DocumentState& state, std::string_view local,
                        const XmlAttributes& attributes) {
  if (local == "p") {
    if (++state.paragraph_count > kMaxDocxParagraphs)
      return Refuse(state.guard);
    OpenParagraph paragraph{.depth = state.guard.depth};
    if (state.carried && state.carried->depth == paragraph.depth) {
      paragraph.text = std::move(state.carried->text);
      paragraph.inner = std::move(state.carried->inner);
      state.carried.reset();
    }
    ListCarried(state);  // one that stood before a table, say: nothing to join
    state.open.push_back(std::move(paragraph));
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
  } else if (local == "altChunk") {
    state.skip_depth = state.guard.depth;  // its w:altChunkPr holds no text
    ImportChunk(state, attributes);
  } else if (std::find(kSkippedWordElements.begin(), kSkippedWordElements.end(), local) !=
             kSkippedWordElements.end()) {
    state.skip_depth = state.guard.depth;
    if (local == "pPr" && !state.open.empty() && state.open.back().depth == state.guard.depth - 1)
      state.properties_depth = state.guard.depth;
  }
  // Anything else (runs, hyperlinks, insertions, tables, content controls, drawings,
  // text boxes) is descended into.
}

void OnDocumentStart(DocumentState& state, const XmlName& element,
                     const XmlAttributes& attributes) {
  try {
    const int depth = ++state.guard.depth;
    if (state.skip_depth != 0) {
      if (state.properties_depth == state.skip_depth)
        OnParagraphPropertyStart(state, depth, element);
      return;
    }
    if (depth == 1) {
      if (!IsWordNamespace(element.uri) || element.local != "document")
        Refuse(state.guard);
      return;
    }
    if (!state.alternatives.empty() && state.alternatives.back().depth == depth - 1) {
      // The first Choice the reader understands, else the Fallback.
      Alternative& alternative = state.alternatives.back();
      bool take = false;
      if (element.uri == kMarkupCompatibility && !alternative.branch_taken) {
        take = element.local == "Fallback" ||
               (element.local == "Choice" &&
                ChoiceUnderstood(state, FindAttribute(attributes, false, "Requires")));
      }
      if (take) {
        alternative.branch_taken = true;
      } else {
        state.skip_depth = depth;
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

// Ends the innermost open paragraph: it is listed, or carried on to the next one when its
// mark was deleted.
void CloseParagraph(DocumentState& state) {
  OpenParagraph paragraph = std::move(state.open.back());
  state.open.pop_back();
  ListCarried(state);
  if (paragraph.mark_deleted) {
    state.carried = std::move(paragraph);
  } else {
    List(state, std::move(paragraph));
  }
}

void OnDocumentEnd(DocumentState& state, const XmlName& element) {
  if (state.guard.failed)
    return;
  try {
    const int depth = state.guard.depth--;
    if (state.carried && depth < state.carried->depth)
      ListCarried(state);  // the end of its cell, text box or body: nothing follows it
    if (state.skip_depth != 0) {
      if (depth == state.mark_properties_depth)
        state.mark_properties_depth = 0;
      if (depth == state.skip_depth) {
        state.skip_depth = 0;
        state.properties_depth = 0;
      }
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
  bool NamespaceStart(std::string_view prefix, std::string_view uri) override {
    // A prefix bound to any other namespace is kept only where it hides an understood
    // one: an unknown prefix is not understood anyway, and most declarations cost nothing.
    const bool understood = std::find(kUnderstoodNamespaces.begin(), kUnderstoodNamespaces.end(),
                                      uri) != kUnderstoodNamespaces.end();
    const auto found = state_.prefixes.find(std::string(prefix));
    if (found != state_.prefixes.end()) {
      found->second.push_back(understood);
    } else if (understood) {
      state_.prefixes[std::string(prefix)].push_back(true);
    }
    return true;
  }
  bool NamespaceEnd(std::string_view prefix) override {
    const auto found = state_.prefixes.find(std::string(prefix));
    if (found == state_.prefixes.end())
      return true;
    found->second.pop_back();
    if (found->second.empty())
      state_.prefixes.erase(found);  // only the prefixes in scope take memory
    return true;
  }

 private:
  DocumentState& state_;
};

// Parses the WordprocessingML part at `item` into `state`, whose context and part name
// are set; false when it is refused. The package's budget bounds the bytes that the main
// part and the parts it imports inflate to together.
bool ReadWordPart(DocumentState& state, open_xml::Package::Item item) {
  DocumentReader reader(state);
  return state.context->package->Parse(item, kDocxMainPartCap, kDocxMarkup, reader,
                                       *state.context->stop) &&
         !state.guard.failed;
}

// As ReadWordPart, for a part already inflated.
bool ReadWordXml(DocumentState& state, std::string&& xml) {
  DocumentReader reader(state);
  return open_xml::ParseXmlAndFree(std::move(xml), kDocxMarkup, reader, *state.context->stop) &&
         !state.guard.failed;
}

using Paragraphs = std::vector<std::u16string>;

Result<Paragraphs> ReadMainPart(open_xml::Package& package, open_xml::Package::Item item,
                                std::string part, const std::stop_token& stop) {
  ImportContext context{.package = &package, .stop = &stop};
  DocumentState state;
  state.context = &context;
  state.part = std::move(part);
  if (!ReadWordPart(state, item)) {
    return {.outcome = stop.stop_requested()   ? Outcome::kStopped
                       : context.too_much_text ? Outcome::kTooManyCharacters
                                               : Outcome::kWordReadError};
  }
  return {.value = std::move(state.paragraphs)};
}

// The paragraphs of `package`.
Result<Paragraphs> ReadPackage(open_xml::OpenedPackage opened, const std::stop_token& stop) {
  if (opened.status == open_xml::PackageStatus::kOleFile)
    return {.outcome = Outcome::kPasswordOrOldFormat};
  std::optional<open_xml::Package>& package = opened.package;
  const auto unread = [&stop]() -> Result<Paragraphs> {
    return {.outcome = stop.stop_requested() ? Outcome::kStopped : Outcome::kWordReadError};
  };
  if (!package)
    return unread();
  std::optional<std::string> main_part = package->MainPart(stop);
  const std::optional<open_xml::Package::Item> item =
      main_part ? package->Locate(*main_part) : std::nullopt;
  if (!item)
    return unread();
  return ReadMainPart(*package, *item, std::move(*main_part), stop);
}

}  // namespace

// Everything a document inflates counts against one budget: its main part, the parts it
// imports and their relationships.
Result<Paragraphs> ReadDocx(const std::filesystem::path& path, const std::stop_token& stop) {
  try {
    return ReadPackage(open_xml::Package::Open(path, kDocxMainPartCap), stop);
  } catch (...) {
    return {.outcome = Outcome::kWordReadError};
  }
}

Result<Paragraphs> ReadDocxFromBytes(std::string_view bytes, const std::stop_token& stop) {
  try {
    return ReadPackage(open_xml::Package::OpenBytes(bytes, kDocxMainPartCap), stop);
  } catch (...) {
    return {.outcome = Outcome::kWordReadError};
  }
}

}  // namespace qevra::formats
