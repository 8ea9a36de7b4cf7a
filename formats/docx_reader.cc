// formats/docx_reader.cc
//
// libzip opens the package and expat reads its XML, namespace-aware. The main part is
// found through the package relationships, never assumed to be word/document.xml.
// Every size the archive claims is ignored: the bytes actually inflated are counted
// against a cap.
//
// Each part is inflated whole (within its cap) and handed to expat in one call. Fed in
// pieces, some expat versions scan an unfinished token again from its start on every
// call, so one long comment, attribute value or name would cost time quadratic in its
// length; in one call every byte is scanned once.

#include "formats/docx_reader.h"

#include <expat.h>
#include <zip.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>

#include "formats/text_codecs.h"
#include "formats/zip_source.h"

namespace qevra::formats {
namespace {

using docx_detail::AppendUtf8;
using docx_detail::IsXmlChar;
using docx_detail::kReadChunk;
using docx_detail::MarkupCounter;
using docx_detail::ZipErrorHolder;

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
constexpr std::string_view kPackageRelationships =
    "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr std::string_view kOfficeDocumentTransitional =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
constexpr std::string_view kOfficeDocumentStrict =
    "http://purl.oclc.org/ooxml/officeDocument/relationships/officeDocument";

constexpr std::uint64_t kRelationshipsCap = std::uint64_t{1} << 20;  // bytes inflated
static_assert(kDocxMainPartCap <= INT_MAX, "a part is handed to expat in one call");
constexpr int kMaxDepth = 512;          // XML nesting, skipped subtrees included
constexpr std::size_t kMaxFields = 64;  // complex fields open at once
constexpr zip_int64_t kMaxEntries = 20000;

// Between a namespace URI and a local name in the names expat reports. U+0001 cannot
// occur in any well-formed XML, so no URI can hold it.
constexpr char kNamespaceSeparator = '\x01';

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

struct ArchiveDiscarder {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ArchivePtr = std::unique_ptr<zip_t, ArchiveDiscarder>;

struct EntryCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using EntryPtr = std::unique_ptr<zip_file_t, EntryCloser>;

struct ParserFreer {
  void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};
using ParserPtr = std::unique_ptr<XML_ParserStruct, ParserFreer>;

bool IsWordNamespace(std::string_view uri) {
  return uri == kWordTransitional || uri == kWordStrict;
}

bool IsMathNamespace(std::string_view uri) {
  return uri == kMathTransitional || uri == kMathStrict;
}

struct ExpandedName {
  std::string_view uri;  // empty for a name in no namespace
  std::string_view local;
};

ExpandedName SplitName(const XML_Char* name) {
  const std::string_view whole(name);
  const std::size_t cut = whole.rfind(kNamespaceSeparator);
  if (cut == std::string_view::npos)
    return {{}, whole};
  return {whole.substr(0, cut), whole.substr(cut + 1)};
}

// The value of the attribute `local` in the main namespace (word_namespace) or in no
// namespace, or nullptr.
const XML_Char* FindAttribute(const XML_Char** attributes, bool word_namespace,
                              std::string_view local) {
  for (const XML_Char** a = attributes; a[0] != nullptr; a += 2) {
    const ExpandedName name = SplitName(a[0]);
    const bool namespace_matches = word_namespace ? IsWordNamespace(name.uri) : name.uri.empty();
    if (namespace_matches && name.local == local)
      return a[1];
  }
  return nullptr;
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

// A parser that reports names as "URI<separator>local" and refuses to read external
// parameter entities. Any DTD is refused by the handlers the caller sets.
ParserPtr MakeParser() {
  ParserPtr parser(XML_ParserCreateNS(nullptr, kNamespaceSeparator));
  if (parser)
    XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);
  return parser;
}

// What every parse keeps: the parser (to stop it), the stop request it watches,
// whether a handler refused the input, and the current element depth.
struct ParseGuard {
  XML_Parser parser = nullptr;
  const std::stop_token* stop = nullptr;
  bool failed = false;
  int depth = 0;
};

void Refuse(ParseGuard& guard) {
  guard.failed = true;
  XML_StopParser(guard.parser, XML_FALSE);
}

// True when the parse is to go on. A stop request ends it like a refusal; handlers ask
// at every element and piece of text, so a stop is seen within one token's scan.
bool Going(ParseGuard& guard) {
  if (!guard.failed && guard.stop != nullptr && guard.stop->stop_requested())
    Refuse(guard);
  return !guard.failed;
}

// Package XML must not hold a DTD: a DOCTYPE ends the parse before anything in it
// is read (no entity of it is ever defined, let alone expanded).
template <typename State>
void XMLCALL OnDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
  Refuse(static_cast<State*>(data)->guard);
}

// The bytes of the zip entry at `index`, inflated piece by piece. Only stored and
// deflated entries without encryption are read; the bytes actually inflated are counted
// against `cap`, whatever the archive says the size is. Nothing on any error of the zip,
// past the cap, or once `stop` is requested (asked between pieces).
std::optional<std::string> InflateEntry(zip_t* archive, zip_uint64_t index, std::uint64_t cap,
                                        const std::stop_token& stop) {
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(archive, index, 0, &stat) != 0)
    return std::nullopt;
  if ((stat.valid & ZIP_STAT_COMP_METHOD) == 0 || (stat.valid & ZIP_STAT_ENCRYPTION_METHOD) == 0) {
    return std::nullopt;
  }
  if (stat.comp_method != ZIP_CM_STORE && stat.comp_method != ZIP_CM_DEFLATE)
    return std::nullopt;
  if (stat.encryption_method != ZIP_EM_NONE)
    return std::nullopt;

  EntryPtr entry(zip_fopen_index(archive, index, 0));
  if (!entry)
    return std::nullopt;
  std::string bytes;
  for (;;) {
    if (stop.stop_requested())
      return std::nullopt;
    const std::size_t at = bytes.size();
    bytes.resize(at + kReadChunk);  // grows geometrically: linear in all
    const zip_int64_t got = zip_fread(entry.get(), bytes.data() + at, kReadChunk);
    if (got < 0)
      return std::nullopt;  // inflate or CRC error
    bytes.resize(at + static_cast<std::size_t>(got));
    if (got == 0)
      break;
    if (bytes.size() > cap)
      return std::nullopt;
  }
  if (zip_fclose(entry.release()) != 0)
    return std::nullopt;
  return bytes;
}

// Inflates the zip entry at `index` (as InflateEntry) and parses it with `parser` in one
// call, once its markup is counted within the caps. The inflated bytes are copied into the parser's
// buffer and freed before the parse, so the handlers' own data never meets a second copy. False on
// any error of the zip or the XML, and when stopped.
bool ParseEntry(zip_t* archive, zip_uint64_t index, std::uint64_t cap, XML_Parser parser,
                const std::stop_token& stop) {
  std::optional<std::string> bytes = InflateEntry(archive, index, cap, stop);
  if (!bytes || stop.stop_requested() || !MarkupCounter(*bytes).WithinCaps())
    return false;
  const int size = static_cast<int>(bytes->size());  // within the cap, below INT_MAX
  if (size == 0)
    return XML_Parse(parser, nullptr, 0, XML_TRUE) == XML_STATUS_OK;
  void* buffer = XML_GetBuffer(parser, size);
  if (buffer == nullptr)
    return false;
  std::copy(bytes->begin(), bytes->end(), static_cast<char*>(buffer));
  bytes.reset();
  return XML_ParseBuffer(parser, size, XML_TRUE) == XML_STATUS_OK;
}

// ---------------------------------------------------------------------------
// Package relationships: where the main part is.

struct RelationshipsState {
  ParseGuard guard;
  std::optional<std::string> target;  // of the first internal officeDocument relationship
};

void XMLCALL OnRelationshipStart(void* data, const XML_Char* name, const XML_Char** attributes) {
  auto& state = *static_cast<RelationshipsState*>(data);
  if (!Going(state.guard))
    return;
  try {
    if (++state.guard.depth > kMaxDepth)
      return Refuse(state.guard);
    if (state.target)
      return;
    const ExpandedName element = SplitName(name);
    if (element.uri != kPackageRelationships || element.local != "Relationship")
      return;
    const XML_Char* type = FindAttribute(attributes, false, "Type");
    const XML_Char* target = FindAttribute(attributes, false, "Target");
    const XML_Char* mode = FindAttribute(attributes, false, "TargetMode");
    if (type == nullptr || target == nullptr)
      return;
    if (type != kOfficeDocumentTransitional && type != kOfficeDocumentStrict)
      return;
    if (mode != nullptr && std::string_view(mode) == "External")
      return;
    state.target = target;
  } catch (...) {
    Refuse(state.guard);
  }
}

void XMLCALL OnRelationshipEnd(void* data, const XML_Char*) {
  auto& state = *static_cast<RelationshipsState*>(data);
  --state.guard.depth;
}

// The item name that a relationship target names, resolved against the package root:
// no leading "/", no query or fragment, "." and ".." resolved. Nothing for a target
// that climbs above the root, holds a backslash or names another scheme.
std::optional<std::string> ResolveTarget(std::string_view target) {
  const std::size_t cut = target.find_first_of("?#");
  if (cut != std::string_view::npos)
    target = target.substr(0, cut);
  if (target.find('\\') != std::string_view::npos)
    return std::nullopt;
  const std::size_t colon = target.find(':');
  if (colon != std::string_view::npos && colon < target.find('/'))
    return std::nullopt;

  std::vector<std::string_view> segments;
  while (!target.empty()) {
    const std::size_t slash = target.find('/');
    const std::string_view segment = target.substr(0, slash);
    target = slash == std::string_view::npos ? std::string_view() : target.substr(slash + 1);
    if (segment.empty() || segment == ".")
      continue;
    if (segment == "..") {
      if (segments.empty())
        return std::nullopt;
      segments.pop_back();
      continue;
    }
    segments.push_back(segment);
  }
  if (segments.empty())
    return std::nullopt;
  std::string name(segments.front());
  for (std::size_t i = 1; i < segments.size(); ++i) {
    name += '/';
    name += segments[i];
  }
  return name;
}

// `name` with %XX sequences decoded; nothing when one is malformed or decodes to NUL.
std::optional<std::string> PercentDecoded(std::string_view name) {
  std::string decoded;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] != '%') {
      decoded += name[i];
      continue;
    }
    if (i + 2 >= name.size())
      return std::nullopt;
    const int high = HexValue(name[i + 1]);
    const int low = HexValue(name[i + 2]);
    if (high < 0 || low < 0 || (high == 0 && low == 0))
      return std::nullopt;
    decoded += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return decoded;
}

// Index of the item `name`, compared without case; the percent-decoded name is tried
// when the name as written is not there.
std::optional<zip_uint64_t> LocateItem(zip_t* archive, const std::string& name) {
  zip_int64_t index = zip_name_locate(archive, name.c_str(), ZIP_FL_NOCASE);
  if (index < 0) {
    const std::optional<std::string> decoded = PercentDecoded(name);
    if (decoded && *decoded != name) {
      index = zip_name_locate(archive, decoded->c_str(), ZIP_FL_NOCASE);
    }
  }
  if (index < 0)
    return std::nullopt;
  return static_cast<zip_uint64_t>(index);
}

std::optional<zip_uint64_t> FindMainPart(zip_t* archive, const std::stop_token& stop) {
  const std::optional<zip_uint64_t> rels = LocateItem(archive, "_rels/.rels");
  if (!rels)
    return std::nullopt;

  const ParserPtr parser = MakeParser();
  if (!parser)
    return std::nullopt;
  RelationshipsState state;
  state.guard.parser = parser.get();
  state.guard.stop = &stop;
  XML_SetUserData(parser.get(), &state);
  XML_SetElementHandler(parser.get(), OnRelationshipStart, OnRelationshipEnd);
  XML_SetStartDoctypeDeclHandler(parser.get(), OnDoctype<RelationshipsState>);
  if (!ParseEntry(archive, *rels, kRelationshipsCap, parser.get(), stop) || state.guard.failed ||
      !state.target) {
    return std::nullopt;
  }
  const std::optional<std::string> name = ResolveTarget(*state.target);
  if (!name)
    return std::nullopt;
  return LocateItem(archive, *name);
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

void OnFieldChar(DocumentState& state, const XML_Char* type) {
  if (type == nullptr)
    return;
  const std::string_view kind(type);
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

void OnSymbol(DocumentState& state, const XML_Char* code) {
  if (code == nullptr)
    return;
  const std::string_view hex(code);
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

void OnWordElementStart(DocumentState& state, std::string_view local, const XML_Char** attributes) {
  if (local == "p") {
    if (++state.paragraph_count > kMaxDocxParagraphs)
      return Refuse(state.guard);
    state.open.push_back({.depth = state.guard.depth});
  } else if (local == "t") {
    state.in_text = !state.open.empty() && state.fields_in_instruction == 0;
  } else if (local == "tab" || local == "ptab") {
    AppendText(state, "\t");
  } else if (local == "br") {
    const XML_Char* type = FindAttribute(attributes, true, "type");
    if (type == nullptr || std::string_view(type) == "textWrapping")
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

void XMLCALL OnDocumentStart(void* data, const XML_Char* name, const XML_Char** attributes) {
  auto& state = *static_cast<DocumentState*>(data);
  if (!Going(state.guard))
    return;
  try {
    const int depth = ++state.guard.depth;
    if (depth > kMaxDepth)
      return Refuse(state.guard);
    if (state.skip_depth != 0)
      return;
    const ExpandedName element = SplitName(name);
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

void XMLCALL OnDocumentEnd(void* data, const XML_Char* name) {
  auto& state = *static_cast<DocumentState*>(data);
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
    const ExpandedName element = SplitName(name);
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

void XMLCALL OnDocumentCharacters(void* data, const XML_Char* characters, int length) {
  auto& state = *static_cast<DocumentState*>(data);
  if (!Going(state.guard) || !state.in_text || state.skip_depth != 0 || state.open.empty()) {
    return;
  }
  try {
    if (!TakeText(state, static_cast<std::size_t>(length)))
      return;
    std::string& text = state.open.back().text;
    const std::size_t start = text.size();
    text.append(characters, static_cast<std::size_t>(length));
    // A line end written literally inside w:t is shown as a space.
    std::replace_if(
        text.begin() + static_cast<std::ptrdiff_t>(start), text.end(),
        [](char c) { return c == '\n' || c == '\r'; }, ' ');
  } catch (...) {
    Refuse(state.guard);
  }
}

std::optional<std::vector<std::u16string>> ReadMainPart(zip_t* archive, zip_uint64_t index,
                                                        const std::stop_token& stop) {
  const ParserPtr parser = MakeParser();
  if (!parser)
    return std::nullopt;
  DocumentState state;
  state.guard.parser = parser.get();
  state.guard.stop = &stop;
  XML_SetUserData(parser.get(), &state);
  XML_SetElementHandler(parser.get(), OnDocumentStart, OnDocumentEnd);
  XML_SetCharacterDataHandler(parser.get(), OnDocumentCharacters);
  XML_SetStartDoctypeDeclHandler(parser.get(), OnDoctype<DocumentState>);
  if (!ParseEntry(archive, index, kDocxMainPartCap, parser.get(), stop) || state.guard.failed) {
    return std::nullopt;
  }
  return std::move(state.paragraphs);
}

// The paragraphs of the package `source` opens; takes `source` over.
std::optional<std::vector<std::u16string>> ReadPackage(zip_source_t* source,
                                                       const std::stop_token& stop) {
  ZipErrorHolder error;
  ArchivePtr archive(zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error.error));
  if (!archive) {
    zip_source_free(source);
    return std::nullopt;
  }
  const zip_int64_t entries = zip_get_num_entries(archive.get(), 0);
  if (entries < 0 || entries > kMaxEntries)
    return std::nullopt;
  const std::optional<zip_uint64_t> main_part = FindMainPart(archive.get(), stop);
  if (!main_part)
    return std::nullopt;
  return ReadMainPart(archive.get(), *main_part, stop);
}

std::optional<std::vector<std::u16string>> ReadPath(const std::filesystem::path& path,
                                                    const std::stop_token& stop) {
  ZipErrorHolder error;
  zip_source_t* source = OpenZipFileSource(path, &error.error);
  if (source == nullptr)
    return std::nullopt;
  return ReadPackage(source, stop);
}

std::optional<std::vector<std::u16string>> ReadBytes(std::string_view bytes,
                                                     const std::stop_token& stop) {
  ZipErrorHolder error;
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error.error);
  if (source == nullptr)
    return std::nullopt;
  return ReadPackage(source, stop);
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
