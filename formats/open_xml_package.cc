// formats/open_xml_package.cc
//
// libzip opens the package and expat reads its XML, namespace-aware. Every size the
// archive claims is ignored: the bytes actually inflated are counted against a cap.
//
// Each part is inflated whole (within its cap) and handed to expat in one call, after its
// markup is counted. Fed in pieces, some expat versions scan an unfinished token again
// from its start on every call, so one long comment, attribute value or name would cost
// time quadratic in its length; in one call every byte is scanned once. The count comes
// first because expat keeps every distinct name in tables of its own before any handler
// could refuse it.

#include "formats/open_xml_package.h"

#include <expat.h>
#include <zip.h>

#include <algorithm>
#include <climits>
#include <ctime>
#include <utility>

#include "formats/file_bytes.h"
#include "formats/zip_source.h"

namespace qevra::formats::open_xml {
namespace {

// Between a namespace URI and a local name in the names expat reports. U+0001 cannot
// occur in any well-formed XML, so no URI can hold it.
constexpr char kNamespaceSeparator = '\x01';

struct ZipErrorHolder {
  ZipErrorHolder() { zip_error_init(&error); }
  ZipErrorHolder(const ZipErrorHolder&) = delete;
  ZipErrorHolder& operator=(const ZipErrorHolder&) = delete;
  ~ZipErrorHolder() { zip_error_fini(&error); }
  zip_error_t error;
};

struct EntryCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using EntryPtr = std::unique_ptr<zip_file_t, EntryCloser>;

struct ParserFreer {
  void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};
using ParserPtr = std::unique_ptr<XML_ParserStruct, ParserFreer>;

// Counts the start tags and attributes of the XML `bytes` without parsing it: whether
// they are within the caps. For well-formed XML the counts are exact: markup is
// recognised as the parser recognises it (comments, CDATA sections and processing
// instructions skipped, quoted attribute values skipped, "=" counted inside a start tag
// only). Where the XML is malformed the parser stops at the same place or earlier, so it
// never meets more than was counted. A DTD is refused outright, as the parser's handler
// would refuse it. UTF-16 (by byte-order mark or by its first "<") is read in code
// units; every other encoding the parser knows keeps markup in single ASCII bytes.
class MarkupCounter {
 public:
  MarkupCounter(std::string_view bytes, const MarkupCaps& caps) : bytes_(bytes), caps_(caps) {
    if (bytes.size() >= 2) {
      const auto b0 = static_cast<unsigned char>(bytes[0]);
      const auto b1 = static_cast<unsigned char>(bytes[1]);
      if ((b0 == 0xFF && b1 == 0xFE) || (b0 == '<' && b1 == 0)) {
        width_ = 2;
        little_endian_ = true;
      } else if ((b0 == 0xFE && b1 == 0xFF) || (b0 == 0 && b1 == '<')) {
        width_ = 2;
      }
    }
  }

  bool WithinCaps() {
    std::size_t elements = 0;
    std::size_t attributes = 0;
    while (position_ < bytes_.size()) {
      if (Next() != '<')
        continue;
      const char32_t kind = Peek(0);
      if (kind == '!') {
        if (Peek(1) == '-' && Peek(2) == '-') {
          SkipPast("-->");
        } else if (Peek(1) == '[') {
          SkipPast("]]>");
        } else {
          return false;  // a DTD
        }
      } else if (kind == '?') {
        SkipPast("?>");
      } else if (kind == '/') {
        SkipPast(">");
      } else {
        if (++elements > caps_.elements)
          return false;
        std::size_t in_element = 0;
        char32_t quote = 0;
        while (position_ < bytes_.size()) {
          const char32_t c = Next();
          if (quote != 0) {
            quote = c == quote ? 0 : quote;
          } else if (c == '"' || c == '\'') {
            quote = c;
          } else if (c == '=') {
            if (++in_element > caps_.attributes_per_element || ++attributes > caps_.attributes)
              return false;
          } else if (c == '>') {
            break;
          }
        }
      }
    }
    return true;
  }

 private:
  // The code unit at `position`, or 0 past the end.
  char32_t At(std::size_t position) const {
    if (position + width_ > bytes_.size())
      return 0;
    const auto first = static_cast<unsigned char>(bytes_[position]);
    if (width_ == 1)
      return first;
    const auto second = static_cast<unsigned char>(bytes_[position + 1]);
    return little_endian_ ? first | (char32_t{second} << 8) : second | (char32_t{first} << 8);
  }

  char32_t Next() {
    const char32_t c = At(position_);
    position_ += width_;
    return c;
  }

  char32_t Peek(std::size_t ahead) const { return At(position_ + ahead * width_); }

  // Moves past the next `end` (ASCII), or to the end of the bytes.
  void SkipPast(std::string_view end) {
    while (position_ < bytes_.size()) {
      bool match = true;
      for (std::size_t i = 0; i < end.size() && match; ++i)
        match = Peek(i) == static_cast<char32_t>(end[i]);
      if (match) {
        position_ += end.size() * width_;
        return;
      }
      position_ += width_;
    }
  }

  std::string_view bytes_;
  MarkupCaps caps_;
  std::size_t position_ = 0;
  std::size_t width_ = 1;
  bool little_endian_ = false;
};

// What a parse keeps beside the caller's handler: the parser (to stop it), the stop
// request it watches, whether the part was refused, and the current element depth.
struct ParseState {
  XML_Parser parser = nullptr;
  XmlHandler* handler = nullptr;
  const std::stop_token* stop = nullptr;
  bool failed = false;
  int depth = 0;
};

void Refuse(ParseState& state) {
  state.failed = true;
  XML_StopParser(state.parser, XML_FALSE);
}

// True when the parse is to go on. A stop request ends it like a refusal; it is asked at
// every element and piece of text, so a stop is seen within one token's scan.
bool Going(ParseState& state) {
  if (!state.failed && state.stop->stop_requested())
    Refuse(state);
  return !state.failed;
}

// Runs `call` (a handler's answer); an exception is a refusal too.
template <typename Call>
void Ask(ParseState& state, Call&& call) {
  try {
    if (!call())
      Refuse(state);
  } catch (...) {
    Refuse(state);
  }
}

void XMLCALL OnStart(void* data, const XML_Char* name, const XML_Char** attributes) {
  auto& state = *static_cast<ParseState*>(data);
  if (!Going(state))
    return;
  if (++state.depth > kMaxDepth)
    return Refuse(state);
  const XmlName element = XmlAttributes::SplitName(name);
  const XmlAttributes list(attributes);
  Ask(state, [&] { return state.handler->Start(element, list); });
}

void XMLCALL OnEnd(void* data, const XML_Char* name) {
  auto& state = *static_cast<ParseState*>(data);
  if (state.failed)
    return;
  --state.depth;
  const XmlName element = XmlAttributes::SplitName(name);
  Ask(state, [&] { return state.handler->End(element); });
}

void XMLCALL OnCharacters(void* data, const XML_Char* characters, int length) {
  auto& state = *static_cast<ParseState*>(data);
  if (!Going(state))
    return;
  const std::string_view text(characters, static_cast<std::size_t>(length));
  Ask(state, [&] { return state.handler->Text(text); });
}

void XMLCALL OnNamespaceStart(void* data, const XML_Char* prefix, const XML_Char* uri) {
  auto& state = *static_cast<ParseState*>(data);
  if (!Going(state))
    return;
  const std::string_view name = prefix == nullptr ? "" : prefix;
  const std::string_view value = uri == nullptr ? "" : uri;
  Ask(state, [&] { return state.handler->NamespaceStart(name, value); });
}

void XMLCALL OnNamespaceEnd(void* data, const XML_Char* prefix) {
  auto& state = *static_cast<ParseState*>(data);
  if (state.failed)
    return;
  const std::string_view name = prefix == nullptr ? "" : prefix;
  Ask(state, [&] { return state.handler->NamespaceEnd(name); });
}

// Package XML must not hold a DTD: a DOCTYPE ends the parse before anything in it is
// read (no entity of it is ever defined, let alone expanded).
void XMLCALL OnDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
  Refuse(*static_cast<ParseState*>(data));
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

// The relationships of a part, read as their part is parsed.
class RelationshipsReader final : public XmlHandler {
 public:
  RelationshipsReader(std::string_view source_part, std::vector<Relationship>& out)
      : source_part_(source_part), out_(out) {}

  bool Start(const XmlName& element, const XmlAttributes& attributes) override {
    if (element.uri != kPackageRelationships || element.local != "Relationship")
      return true;
    const std::optional<std::string_view> type = attributes.Find("Type");
    const std::optional<std::string_view> target = attributes.Find("Target");
    const std::optional<std::string_view> mode = attributes.Find("TargetMode");
    if (!type || !target || mode == "External")
      return true;
    out_.push_back({.id = std::string(attributes.Find("Id").value_or("")),
                    .type = std::string(*type),
                    .target = ResolveTarget(source_part_, *target)});
    return true;
  }
  bool End(const XmlName&) override { return true; }
  bool Text(std::string_view) override { return true; }

 private:
  std::string_view source_part_;
  std::vector<Relationship>& out_;
};

}  // namespace

bool MarkupWithinCaps(std::string_view xml, const MarkupCaps& caps) {
  return MarkupCounter(xml, caps).WithinCaps();
}

void AppendUtf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

namespace {

struct SourceFreer {
  void operator()(zip_source_t* source) const { zip_source_free(source); }
};
using SourcePtr = std::unique_ptr<zip_source_t, SourceFreer>;

// The time stamp of every item: 2 January 1980, noon UTC, a date the zip format holds in
// every time zone.
constexpr std::time_t kItemTime = 315'662'400;

}  // namespace

std::optional<std::string> ZipInMemory(const std::vector<ZipPart>& parts) {
  ZipErrorHolder error;
  SourcePtr buffer(zip_source_buffer_create(nullptr, 0, 0, &error.error));
  if (!buffer)
    return std::nullopt;
  zip_t* archive = zip_open_from_source(buffer.get(), ZIP_CREATE | ZIP_TRUNCATE, &error.error);
  if (archive == nullptr)
    return std::nullopt;
  // The archive now holds a reference to `buffer` and drops it on close; keep ours so
  // the written bytes can be read back.
  zip_source_keep(buffer.get());

  for (const ZipPart& part : parts) {
    zip_source_t* data = zip_source_buffer(archive, part.bytes.data(), part.bytes.size(), 0);
    if (data == nullptr) {
      zip_discard(archive);
      return std::nullopt;
    }
    const zip_int64_t index = zip_file_add(archive, part.name.c_str(), data, 0);
    if (index < 0) {
      zip_source_free(data);
      zip_discard(archive);
      return std::nullopt;
    }
    const auto at = static_cast<zip_uint64_t>(index);
    if (zip_set_file_compression(archive, at, ZIP_CM_DEFLATE, 1) != 0 ||
        zip_file_set_mtime(archive, at, kItemTime, 0) != 0) {
      zip_discard(archive);
      return std::nullopt;
    }
  }
  if (zip_close(archive) != 0) {
    zip_discard(archive);
    return std::nullopt;
  }

  if (zip_source_open(buffer.get()) != 0)
    return std::nullopt;
  std::string bytes;
  std::vector<char> chunk(kFilePieceSize);
  for (;;) {
    const zip_int64_t got = zip_source_read(buffer.get(), chunk.data(), chunk.size());
    if (got < 0) {
      zip_source_close(buffer.get());
      return std::nullopt;
    }
    if (got == 0)
      break;
    bytes.append(chunk.data(), static_cast<std::size_t>(got));
  }
  zip_source_close(buffer.get());
  return bytes;
}

XmlName XmlAttributes::SplitName(std::string_view expanded) {
  const std::size_t cut = expanded.rfind(kNamespaceSeparator);
  if (cut == std::string_view::npos)
    return {{}, expanded};
  return {expanded.substr(0, cut), expanded.substr(cut + 1)};
}

std::optional<std::string> ResolveTarget(std::string_view source_part, std::string_view target) {
  const std::size_t cut = target.find_first_of("?#");
  if (cut != std::string_view::npos)
    target = target.substr(0, cut);
  if (target.find('\\') != std::string_view::npos)
    return std::nullopt;
  const std::size_t colon = target.find(':');
  if (colon != std::string_view::npos && colon < target.find('/'))
    return std::nullopt;

  std::vector<std::string_view> segments;
  if (!target.starts_with('/')) {
    // The folder of the source part: every segment of its name but the last.
    std::string_view folder = source_part.substr(0, source_part.rfind('/') + 1);
    while (!folder.empty()) {
      const std::size_t slash = folder.find('/');
      if (slash > 0)
        segments.push_back(folder.substr(0, slash));
      folder.remove_prefix(slash + 1);
    }
  }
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

std::string RelationshipsPartName(std::string_view source_part) {
  const std::size_t slash = source_part.rfind('/');
  const std::string_view folder =
      slash == std::string_view::npos ? std::string_view() : source_part.substr(0, slash + 1);
  const std::string_view file =
      slash == std::string_view::npos ? source_part : source_part.substr(slash + 1);
  std::string name(folder);
  name += "_rels/";
  name += file;
  name += ".rels";
  return name;
}

struct Package::Archive {
  struct Discarder {
    void operator()(zip_t* archive) const { zip_discard(archive); }
  };
  // The file a package on disk is read from; declared first, so that it closes last.
  std::unique_ptr<core::RegularFileReader> file;
  std::unique_ptr<zip_t, Discarder> zip;
  std::uint64_t budget = UINT64_MAX;  // bytes that may still be inflated
};

Package::Package(std::unique_ptr<Archive> archive) : archive_(std::move(archive)) {}
Package::Package(Package&&) noexcept = default;
Package& Package::operator=(Package&&) noexcept = default;
Package::~Package() = default;

OpenedPackage Package::FromArchive(std::unique_ptr<Archive> archive) {
  if (!archive->zip)
    return {};
  const zip_int64_t items = zip_get_num_entries(archive->zip.get(), 0);
  if (items < 0 || items > kMaxItems)
    return {};
  return {.status = PackageStatus::kOpen, .package = Package(std::move(archive))};
}

namespace {

// What Office writes for a password-protected document (the package encrypted inside a
// compound file) and for its old binary formats.
constexpr std::string_view kOleSignature = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";

// Takes `source` over. The archive is opened without ZIP_CHECKCONS: that check compares
// each local header with its central-directory entry and refuses stray bytes after the
// end of the central directory, which office programs and mail gateways leave without
// harm (a time stamp written differently, a trailing pad). Nothing here depends on it:
// every item is found, sized and read through the central directory alone, and what it
// inflates is still checked (method, encryption, bytes counted against the caps, the
// checksum at its end).
zip_t* OpenSource(zip_source_t* source) {
  if (source == nullptr)
    return nullptr;
  ZipErrorHolder error;
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error.error);
  if (archive == nullptr)
    zip_source_free(source);
  return archive;
}

}  // namespace

OpenedPackage Package::Open(const std::filesystem::path& path, std::uint64_t budget) {
  auto archive = std::make_unique<Archive>();
  archive->file = std::make_unique<core::RegularFileReader>();
  core::RegularFileReader& file = *archive->file;
  if (file.Open(path) != core::FileReadStatus::kRead)
    return {};
  const std::optional<std::uint64_t> size = file.Size();
  if (!size)
    return {};
  std::string start(kOleSignature.size(), '\0');
  if (file.ReadAt(0, start.data(), start.size()) == static_cast<std::ptrdiff_t>(start.size()) &&
      start == kOleSignature)
    return {.status = PackageStatus::kOleFile};
  ZipErrorHolder error;
  archive->zip.reset(OpenSource(OpenZipReaderSource(file, *size, &error.error)));
  archive->budget = budget;
  return FromArchive(std::move(archive));
}

OpenedPackage Package::OpenBytes(std::string_view bytes, std::uint64_t budget) {
  if (bytes.starts_with(kOleSignature))
    return {.status = PackageStatus::kOleFile};
  ZipErrorHolder error;
  auto archive = std::make_unique<Archive>();
  archive->zip.reset(
      OpenSource(zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error.error)));
  archive->budget = budget;
  return FromArchive(std::move(archive));
}

std::optional<Package::Item> Package::Locate(std::string_view name) const {
  const std::string written(name);
  zip_int64_t index = zip_name_locate(archive_->zip.get(), written.c_str(), ZIP_FL_NOCASE);
  if (index < 0) {
    const std::optional<std::string> decoded = PercentDecoded(written);
    if (decoded && *decoded != written)
      index = zip_name_locate(archive_->zip.get(), decoded->c_str(), ZIP_FL_NOCASE);
  }
  if (index < 0)
    return std::nullopt;
  return static_cast<Item>(index);
}

std::optional<std::string> Package::Inflate(Item item, std::uint64_t cap,
                                            const std::stop_token& stop) {
  zip_t* zip = archive_->zip.get();
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(zip, item, 0, &stat) != 0)
    return std::nullopt;
  if ((stat.valid & ZIP_STAT_COMP_METHOD) == 0 || (stat.valid & ZIP_STAT_ENCRYPTION_METHOD) == 0)
    return std::nullopt;
  if (stat.comp_method != ZIP_CM_STORE && stat.comp_method != ZIP_CM_DEFLATE)
    return std::nullopt;
  if (stat.encryption_method != ZIP_EM_NONE)
    return std::nullopt;

  cap = std::min(cap, archive_->budget);
  EntryPtr entry(zip_fopen_index(zip, item, 0));
  if (!entry)
    return std::nullopt;
  std::string bytes;
  for (;;) {
    if (stop.stop_requested())
      return std::nullopt;
    const std::size_t at = bytes.size();
    bytes.resize(at + kFilePieceSize);  // grows geometrically: linear in all
    const zip_int64_t got = zip_fread(entry.get(), bytes.data() + at, kFilePieceSize);
    if (got < 0)
      return std::nullopt;  // inflate or checksum error
    bytes.resize(at + static_cast<std::size_t>(got));
    if (got == 0)
      break;
    if (bytes.size() > cap)
      return std::nullopt;
  }
  if (zip_fclose(entry.release()) != 0)
    return std::nullopt;
  archive_->budget -= bytes.size();
  return bytes;
}

namespace {

// Parses `xml`, whole, once its markup is counted within `caps`. When `owned` holds the
// bytes, they are copied into the parser's buffer and freed before the parse, so the
// handler's own data never meets a second copy.
bool ParseWhole(std::string_view xml, std::optional<std::string>* owned, const MarkupCaps& caps,
                XmlHandler& handler, const std::stop_token& stop) {
  if (xml.size() > INT_MAX || stop.stop_requested() || !MarkupCounter(xml, caps).WithinCaps())
    return false;
  const ParserPtr parser(XML_ParserCreateNS(nullptr, kNamespaceSeparator));
  if (!parser)
    return false;
  XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);
  ParseState state{.parser = parser.get(), .handler = &handler, .stop = &stop};
  XML_SetUserData(parser.get(), &state);
  XML_SetElementHandler(parser.get(), OnStart, OnEnd);
  XML_SetCharacterDataHandler(parser.get(), OnCharacters);
  XML_SetNamespaceDeclHandler(parser.get(), OnNamespaceStart, OnNamespaceEnd);
  XML_SetStartDoctypeDeclHandler(parser.get(), OnDoctype);

  const int size = static_cast<int>(xml.size());
  bool parsed = false;
  if (size == 0) {
    parsed = XML_Parse(parser.get(), nullptr, 0, XML_TRUE) == XML_STATUS_OK;
  } else {
    void* buffer = XML_GetBuffer(parser.get(), size);
    if (buffer == nullptr)
      return false;
    std::copy(xml.begin(), xml.end(), static_cast<char*>(buffer));
    if (owned != nullptr)
      owned->reset();
    parsed = XML_ParseBuffer(parser.get(), size, XML_TRUE) == XML_STATUS_OK;
  }
  return parsed && !state.failed;
}

}  // namespace

bool ParseXml(std::string_view xml, const MarkupCaps& caps, XmlHandler& handler,
              const std::stop_token& stop) {
  return ParseWhole(xml, nullptr, caps, handler, stop);
}

bool Package::Parse(Item item, std::uint64_t cap, const MarkupCaps& caps, XmlHandler& handler,
                    const std::stop_token& stop) {
  std::optional<std::string> bytes = Inflate(item, std::min<std::uint64_t>(cap, INT_MAX), stop);
  if (!bytes)
    return false;
  const std::string_view xml = *bytes;
  return ParseWhole(xml, &bytes, caps, handler, stop);
}

std::optional<std::vector<Relationship>> Package::Relationships(std::string_view source_part,
                                                                const std::stop_token& stop) {
  const std::optional<Item> part = Locate(RelationshipsPartName(source_part));
  if (!part)
    return std::nullopt;
  std::vector<Relationship> relationships;
  RelationshipsReader reader(source_part, relationships);
  if (!Parse(*part, kRelationshipsCap, kRelationshipsMarkup, reader, stop))
    return std::nullopt;
  return relationships;
}

}  // namespace qevra::formats::open_xml
