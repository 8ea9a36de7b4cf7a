// formats/docx_reader.cc
//
// Hidden text (w:vanish) is read like any other text: an an_ file that left it out would
// lose it for good, and it comes back as ordinary text in the decrypted document.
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
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "formats/text_codecs.h"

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

// Inflates the zip entry at `index` (as InflateEntry, within `budget`, which is then
// reduced by its size) and parses it with `parser` in one call, once its markup is counted
// within the caps. The inflated bytes are copied into the parser's buffer and freed before
// the parse, so the handlers' own data never meets a second copy. False on any error of
// the zip or the XML, and when stopped.
bool ParseEntry(zip_t* archive, zip_uint64_t index, std::uint64_t& budget, XML_Parser parser,
                const std::stop_token& stop) {
  std::optional<std::string> bytes = InflateEntry(archive, index, budget, stop);
  if (!bytes || stop.stop_requested() || !MarkupCounter(*bytes).WithinCaps())
    return false;
  budget -= bytes->size();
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
// Relationships: where the main part is, and the parts that a part imports.

struct Relationship {
  std::string id;
  std::string type;
  std::string target;
  bool external = false;
};

struct RelationshipsState {
  ParseGuard guard;
  std::vector<Relationship> relationships;  // in the order written
};

void XMLCALL OnRelationshipStart(void* data, const XML_Char* name, const XML_Char** attributes) {
  auto& state = *static_cast<RelationshipsState*>(data);
  if (!Going(state.guard))
    return;
  try {
    if (++state.guard.depth > kMaxDepth)
      return Refuse(state.guard);
    const ExpandedName element = SplitName(name);
    if (element.uri != kPackageRelationships || element.local != "Relationship")
      return;
    const XML_Char* id = FindAttribute(attributes, false, "Id");
    const XML_Char* type = FindAttribute(attributes, false, "Type");
    const XML_Char* target = FindAttribute(attributes, false, "Target");
    const XML_Char* mode = FindAttribute(attributes, false, "TargetMode");
    if (type == nullptr || target == nullptr)
      return;
    state.relationships.push_back(
        {.id = id == nullptr ? "" : id,
         .type = type,
         .target = target,
         .external = mode != nullptr && std::string_view(mode) == "External"});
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

// The relationships of the item `rels_name`, inflated within `budget` (reduced by its
// size): none when there is no such item, nothing when it cannot be read.
std::optional<std::vector<Relationship>> ReadRelationships(zip_t* archive,
                                                           const std::string& rels_name,
                                                           std::uint64_t& budget,
                                                           const std::stop_token& stop) {
  const std::optional<zip_uint64_t> rels = LocateItem(archive, rels_name);
  if (!rels)
    return std::vector<Relationship>();
  const ParserPtr parser = MakeParser();
  if (!parser)
    return std::nullopt;
  RelationshipsState state;
  state.guard.parser = parser.get();
  state.guard.stop = &stop;
  XML_SetUserData(parser.get(), &state);
  XML_SetElementHandler(parser.get(), OnRelationshipStart, OnRelationshipEnd);
  XML_SetStartDoctypeDeclHandler(parser.get(), OnDoctype<RelationshipsState>);
  if (!ParseEntry(archive, *rels, budget, parser.get(), stop) || state.guard.failed)
    return std::nullopt;
  return std::move(state.relationships);
}

// The item the first internal officeDocument relationship of the package names.
std::optional<zip_uint64_t> FindMainPart(zip_t* archive, const std::stop_token& stop) {
  if (!LocateItem(archive, "_rels/.rels"))
    return std::nullopt;
  std::uint64_t budget = kRelationshipsCap;
  const std::optional<std::vector<Relationship>> relationships =
      ReadRelationships(archive, "_rels/.rels", budget, stop);
  if (!relationships)
    return std::nullopt;
  for (const Relationship& relationship : *relationships) {
    if ((relationship.type == kOfficeDocumentTransitional ||
         relationship.type == kOfficeDocumentStrict) &&
        !relationship.external) {
      const std::optional<std::string> name = ResolveTarget(relationship.target);
      if (!name)
        return std::nullopt;
      return LocateItem(archive, *name);
    }
  }
  return std::nullopt;
}

// The item that `target`, a relationship target of the part `part`, names: relative to
// the part's folder unless it starts with "/".
std::optional<std::string> ResolvePartTarget(std::string_view part, std::string_view target) {
  if (target.starts_with('/'))
    return ResolveTarget(target);
  const std::size_t colon = target.find(':');
  if (colon != std::string_view::npos && colon < target.find('/'))
    return std::nullopt;  // another scheme
  const std::size_t slash = part.rfind('/');
  const std::string_view folder = slash == std::string_view::npos ? "" : part.substr(0, slash + 1);
  return ResolveTarget(std::string(folder) + std::string(target));
}

// The item that holds the relationships of the part `part`: word/_rels/document.xml.rels
// for word/document.xml.
std::string RelationshipsItemOf(std::string_view part) {
  const std::size_t slash = part.rfind('/');
  const std::size_t file = slash == std::string_view::npos ? 0 : slash + 1;
  return std::string(part.substr(0, file)) + "_rels/" + std::string(part.substr(file)) + ".rels";
}

// ---------------------------------------------------------------------------
// Content types: what an imported part holds.

constexpr std::string_view kContentTypesNamespace =
    "http://schemas.openxmlformats.org/package/2006/content-types";

std::string AsciiLower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// A part name or item name as compared: without a leading "/", percent-decoded, and in
// lower case (part names are compared without case).
std::string ComparablePartName(std::string_view name) {
  if (name.starts_with('/'))
    name.remove_prefix(1);
  const std::optional<std::string> decoded = PercentDecoded(name);
  return AsciiLower(decoded ? *decoded : std::string(name));
}

struct ContentTypes {
  std::vector<std::pair<std::string, std::string>> defaults;   // extension, content type
  std::vector<std::pair<std::string, std::string>> overrides;  // part name, content type
};

struct ContentTypesState {
  ParseGuard guard;
  ContentTypes types;
};

void XMLCALL OnContentTypeStart(void* data, const XML_Char* name, const XML_Char** attributes) {
  auto& state = *static_cast<ContentTypesState*>(data);
  if (!Going(state.guard))
    return;
  try {
    if (++state.guard.depth > kMaxDepth)
      return Refuse(state.guard);
    const ExpandedName element = SplitName(name);
    if (element.uri != kContentTypesNamespace)
      return;
    const XML_Char* type = FindAttribute(attributes, false, "ContentType");
    const bool is_default = element.local == "Default";
    const XML_Char* key = FindAttribute(attributes, false, is_default ? "Extension" : "PartName");
    if (type == nullptr || key == nullptr || (!is_default && element.local != "Override"))
      return;
    (is_default ? state.types.defaults : state.types.overrides)
        .emplace_back(is_default ? AsciiLower(key) : ComparablePartName(key), type);
  } catch (...) {
    Refuse(state.guard);
  }
}

void XMLCALL OnContentTypeEnd(void* data, const XML_Char*) {
  --static_cast<ContentTypesState*>(data)->guard.depth;
}

std::optional<ContentTypes> ReadContentTypes(zip_t* archive, const std::stop_token& stop) {
  const std::optional<zip_uint64_t> index = LocateItem(archive, "[Content_Types].xml");
  const ParserPtr parser = MakeParser();
  if (!index || !parser)
    return std::nullopt;
  ContentTypesState state;
  state.guard.parser = parser.get();
  state.guard.stop = &stop;
  XML_SetUserData(parser.get(), &state);
  XML_SetElementHandler(parser.get(), OnContentTypeStart, OnContentTypeEnd);
  XML_SetStartDoctypeDeclHandler(parser.get(), OnDoctype<ContentTypesState>);
  std::uint64_t budget = kRelationshipsCap;
  if (!ParseEntry(archive, *index, budget, parser.get(), stop) || state.guard.failed)
    return std::nullopt;
  return std::move(state.types);
}

// The media type of the item `item` in lower case, parameters left out; empty when the
// package gives it none.
std::string ContentTypeOf(const ContentTypes& types, std::string_view item) {
  const std::string part = ComparablePartName(item);
  std::string type;
  for (const auto& [name, content_type] : types.overrides) {
    if (name == part) {
      type = content_type;
      break;
    }
  }
  const std::size_t dot = part.rfind('.');
  if (type.empty() && dot != std::string::npos && part.find('/', dot) == std::string::npos) {
    const std::string_view extension = std::string_view(part).substr(dot + 1);
    for (const auto& [name, content_type] : types.defaults) {
      if (name == extension) {
        type = content_type;
        break;
      }
    }
  }
  type = type.substr(0, type.find(';'));
  while (!type.empty() && (type.back() == ' ' || type.back() == '\t'))
    type.pop_back();
  return AsciiLower(type);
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
struct Package {
  zip_t* archive = nullptr;
  // Bytes that the main part and the parts it imports may still inflate to, together.
  std::uint64_t budget = kDocxMainPartCap;
  std::optional<ContentTypes> types;  // read at the first import
  std::size_t imports = 0;            // parts imported so far
};

struct DocumentState {
  ParseGuard guard;
  Package* package = nullptr;
  std::string part;      // the item name of the part being read
  int import_depth = 0;  // 0 for the main part, 1 for a part it imports, and so on
  // This part's relationships by their Id (the first of an Id counts), read when needed.
  std::optional<std::unordered_map<std::string, Relationship>> relationships;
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
void OnParagraphPropertyStart(DocumentState& state, int depth, const ExpandedName& element) {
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
bool ChoiceUnderstood(const DocumentState& state, const XML_Char* required) {
  if (required == nullptr)
    return false;
  std::string_view list(required);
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

// The main parts of documents and templates, with and without macros.
constexpr std::array<std::string_view, 4> kWordMainContentTypes = {
    "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml",
    "application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml",
    "application/vnd.ms-word.document.macroenabled.main+xml",
    "application/vnd.ms-word.template.macroenabledtemplate.main+xml",
};

bool ReadWordPart(DocumentState& state, zip_uint64_t index);

// The item that the w:altChunk with `attributes` imports: its r:id, looked up in the
// relationships of the part being read.
std::optional<zip_uint64_t> ChunkItem(DocumentState& state, const XML_Char** attributes) {
  const XML_Char* id = nullptr;
  for (const XML_Char** a = attributes; a[0] != nullptr; a += 2) {
    const ExpandedName name = SplitName(a[0]);
    if (name.local == "id" &&
        std::find(kRelationshipsNamespaces.begin(), kRelationshipsNamespaces.end(), name.uri) !=
            kRelationshipsNamespaces.end())
      id = a[1];
  }
  Package& package = *state.package;
  if (id == nullptr || state.import_depth >= kMaxImportDepth || ++package.imports > kMaxImports)
    return std::nullopt;
  if (!state.relationships) {
    // Counted against the package's bytes: every imported part has relationships of its own.
    std::uint64_t budget = std::min(kRelationshipsCap, package.budget);
    const std::uint64_t before = budget;
    std::optional<std::vector<Relationship>> list = ReadRelationships(
        package.archive, RelationshipsItemOf(state.part), budget, *state.guard.stop);
    package.budget -= before - budget;
    if (!list)
      return std::nullopt;
    state.relationships.emplace();
    for (Relationship& relationship : *list)
      state.relationships->emplace(relationship.id, std::move(relationship));
  }
  const auto found = state.relationships->find(id);
  if (found == state.relationships->end() || found->second.external)
    return std::nullopt;
  const std::optional<std::string> name = ResolvePartTarget(state.part, found->second.target);
  return name ? LocateItem(package.archive, *name) : std::nullopt;
}

// Reads the WordprocessingML part at `index` as the main part is read, its paragraphs
// listed here and counted with the others.
bool ImportWordPart(DocumentState& state, zip_uint64_t index, const char* name) {
  DocumentState imported;
  imported.guard.stop = state.guard.stop;
  imported.package = state.package;
  imported.part = name;
  imported.import_depth = state.import_depth + 1;
  imported.paragraph_count = state.paragraph_count;
  imported.text_bytes = state.text_bytes;
  if (!ReadWordPart(imported, index))
    return false;
  state.paragraph_count = imported.paragraph_count;
  state.text_bytes = imported.text_bytes;
  std::vector<std::u16string>& list = ListHere(state);
  for (std::u16string& paragraph : imported.paragraphs)
    list.push_back(std::move(paragraph));
  return true;
}

// Reads the plain-text part at `index`: UTF-8 (a byte-order mark left out) or UTF-16 by
// its byte-order mark, one paragraph for each line (CR LF, CR or LF ends one; the last
// line end makes none). False when it does not decode or holds a character a document
// cannot (a control code other than a tab).
bool ImportTextPart(DocumentState& state, zip_uint64_t index) {
  Package& package = *state.package;
  const std::optional<std::string> bytes =
      InflateEntry(package.archive, index, package.budget, *state.guard.stop);
  if (!bytes)
    return false;
  package.budget -= bytes->size();
  if (!TakeText(state, bytes->size()))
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
void ImportChunk(DocumentState& state, const XML_Char** attributes) {
  ListCarried(state);  // a deleted mark does not join a paragraph with imported text
  const std::optional<zip_uint64_t> index = ChunkItem(state, attributes);  // counts the import
  Package& package = *state.package;
  if (index && !package.types)
    package.types = ReadContentTypes(package.archive, *state.guard.stop);
  const char* name = index ? zip_get_name(package.archive, *index, 0) : nullptr;
  if (name == nullptr || !package.types)
    return Refuse(state.guard);
  const std::string type = ContentTypeOf(*package.types, name);
  bool read = false;
  if (std::find(kWordMainContentTypes.begin(), kWordMainContentTypes.end(), type) !=
      kWordMainContentTypes.end()) {
    read = ImportWordPart(state, *index, name);
  } else if (type == "text/plain") {
    read = ImportTextPart(state, *index);
  }
  if (!read)
    Refuse(state.guard);
}

// ---------------------------------------------------------------------------
// The main namespace's elements.

void OnWordElementStart(DocumentState& state, std::string_view local, const XML_Char** attributes) {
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

void XMLCALL OnNamespaceStart(void* data, const XML_Char* prefix, const XML_Char* uri) {
  auto& state = *static_cast<DocumentState*>(data);
  if (!Going(state.guard))
    return;
  try {
    const bool understood =
        uri != nullptr && std::find(kUnderstoodNamespaces.begin(), kUnderstoodNamespaces.end(),
                                    std::string_view(uri)) != kUnderstoodNamespaces.end();
    // A prefix bound to any other namespace is kept only where it hides an understood
    // one: an unknown prefix is not understood anyway, and most declarations cost nothing.
    const auto found = state.prefixes.find(prefix == nullptr ? "" : prefix);
    if (found != state.prefixes.end()) {
      found->second.push_back(understood);
    } else if (understood) {
      state.prefixes[prefix == nullptr ? "" : prefix].push_back(true);
    }
  } catch (...) {
    Refuse(state.guard);
  }
}

void XMLCALL OnNamespaceEnd(void* data, const XML_Char* prefix) {
  auto& state = *static_cast<DocumentState*>(data);
  if (state.guard.failed)
    return;
  try {
    const auto found = state.prefixes.find(prefix == nullptr ? "" : prefix);
    if (found == state.prefixes.end())
      return;
    found->second.pop_back();
    if (found->second.empty())
      state.prefixes.erase(found);  // only the prefixes in scope take memory
  } catch (...) {
    Refuse(state.guard);
  }
}

void XMLCALL OnDocumentStart(void* data, const XML_Char* name, const XML_Char** attributes) {
  auto& state = *static_cast<DocumentState*>(data);
  if (!Going(state.guard))
    return;
  try {
    const int depth = ++state.guard.depth;
    if (depth > kMaxDepth)
      return Refuse(state.guard);
    if (state.skip_depth != 0) {
      if (state.properties_depth == state.skip_depth)
        OnParagraphPropertyStart(state, depth, SplitName(name));
      return;
    }
    const ExpandedName element = SplitName(name);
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

void XMLCALL OnDocumentEnd(void* data, const XML_Char* name) {
  auto& state = *static_cast<DocumentState*>(data);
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

// Parses the WordprocessingML part at `index` into `state`, whose package, part name and
// stop request are set; false when it is refused.
bool ReadWordPart(DocumentState& state, zip_uint64_t index) {
  const ParserPtr parser = MakeParser();
  if (!parser)
    return false;
  state.guard.parser = parser.get();
  XML_SetUserData(parser.get(), &state);
  XML_SetElementHandler(parser.get(), OnDocumentStart, OnDocumentEnd);
  XML_SetCharacterDataHandler(parser.get(), OnDocumentCharacters);
  XML_SetNamespaceDeclHandler(parser.get(), OnNamespaceStart, OnNamespaceEnd);
  XML_SetStartDoctypeDeclHandler(parser.get(), OnDoctype<DocumentState>);
  return ParseEntry(state.package->archive, index, state.package->budget, parser.get(),
                    *state.guard.stop) &&
         !state.guard.failed;
}

std::optional<std::vector<std::u16string>> ReadMainPart(zip_t* archive, zip_uint64_t index,
                                                        const std::stop_token& stop) {
  const char* name = zip_get_name(archive, index, 0);
  if (name == nullptr)
    return std::nullopt;
  Package package{.archive = archive};
  DocumentState state;
  state.guard.stop = &stop;
  state.package = &package;
  state.part = name;
  if (!ReadWordPart(state, index))
    return std::nullopt;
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
#ifdef _WIN32
  // The wide path: the ANSI code page cannot hold every file name.
  zip_source_t* source = zip_source_win32w_create(path.c_str(), 0, -1, &error.error);
#else
  zip_source_t* source = zip_source_file_create(path.c_str(), 0, -1, &error.error);
#endif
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
