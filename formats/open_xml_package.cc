// formats/open_xml_package.cc
//
// libzip opens the package from the open file; every size the archive claims is ignored:
// the bytes actually inflated are counted against a cap. A part is parsed by
// open_xml_parse as it is inflated, piece by piece, so that it is never held whole.

#include "formats/open_xml_package.h"

#include <zip.h>

#include <algorithm>
#include <climits>
#include <ctime>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/file_bytes.h"
#include "formats/text_codecs.h"
#include "formats/zip_source.h"

namespace qevra::formats::open_xml {
namespace {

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

constexpr std::string_view kContentTypesNamespace =
    "http://schemas.openxmlformats.org/package/2006/content-types";

// Bytes and markup of [Content_Types].xml, as of a relationships part.
constexpr std::uint64_t kContentTypesCap = open_xml::kRelationshipsCap;

// A part name or item name as compared: without a leading "/", in lower case.
std::string ComparablePartName(std::string_view name) {
  if (name.starts_with('/'))
    name.remove_prefix(1);
  return AsciiLower(name);
}

class ContentTypesReader final : public XmlHandler {
 public:
  explicit ContentTypesReader(ContentTypes& types) : types_(types) {}

  bool Start(const XmlName& element, const XmlAttributes& attributes) override {
    if (element.uri != kContentTypesNamespace)
      return true;
    const bool is_default = element.local == "Default";
    const std::optional<std::string_view> type = attributes.Find("ContentType");
    const std::optional<std::string_view> key =
        attributes.Find(is_default ? "Extension" : "PartName");
    if (type && key && (is_default || element.local == "Override")) {
      (is_default ? types_.defaults : types_.overrides)
          .emplace_back(is_default ? AsciiLower(*key) : ComparablePartName(*key), *type);
    }
    return true;
  }
  bool End(const XmlName&) override { return true; }
  bool Text(std::string_view) override { return true; }

 private:
  ContentTypes& types_;
};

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
  // Every item by its name as Locate compares names: in ASCII lower case, with
  // backslashes as slashes unless that would give two items one name.
  std::unordered_map<std::string, Item> names;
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
  std::unordered_map<std::string, Item> slashed;
  bool slashes_clash = false;
  for (zip_int64_t i = 0; i < items; ++i) {
    const auto item = static_cast<Item>(i);
    const char* raw = zip_get_name(archive->zip.get(), item, 0);
    if (raw == nullptr)
      return {};
    std::string name = AsciiLower(raw);
    if (!archive->names.emplace(name, item).second)
      return {};  // two items of one name
    std::replace(name.begin(), name.end(), '\\', '/');
    slashes_clash = slashes_clash || !slashed.emplace(std::move(name), item).second;
  }
  if (!slashes_clash)
    archive->names = std::move(slashed);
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
  const auto find = [this](std::string_view wanted) -> std::optional<Item> {
    const auto it = archive_->names.find(AsciiLower(wanted));
    return it == archive_->names.end() ? std::nullopt : std::optional<Item>(it->second);
  };
  if (const std::optional<Item> item = find(name))
    return item;
  const std::optional<std::string> decoded = PercentDecoded(name);
  if (decoded && *decoded != name)
    return find(*decoded);
  return std::nullopt;
}

namespace {

// Opens `item` for inflating, when it is stored or deflated without encryption.
EntryPtr OpenToInflate(zip_t* zip, Package::Item item) {
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(zip, item, 0, &stat) != 0)
    return nullptr;
  if ((stat.valid & ZIP_STAT_COMP_METHOD) == 0 || (stat.valid & ZIP_STAT_ENCRYPTION_METHOD) == 0)
    return nullptr;
  if (stat.comp_method != ZIP_CM_STORE && stat.comp_method != ZIP_CM_DEFLATE)
    return nullptr;
  if (stat.encryption_method != ZIP_EM_NONE)
    return nullptr;
  return EntryPtr(zip_fopen_index(zip, item, 0));
}

// Reads the open `entry` to its end, in pieces to `take`: false on any error of the zip
// (an inflate or checksum error included), when `take` refuses a piece, and once `stop` is
// requested (asked between pieces).
bool ReadPieces(EntryPtr entry, const std::function<bool(std::string_view piece)>& take,
                const std::stop_token& stop) {
  if (!entry)
    return false;
  std::vector<char> piece(core::kFilePieceSize);
  for (;;) {
    if (stop.stop_requested())
      return false;
    const zip_int64_t got = zip_fread(entry.get(), piece.data(), piece.size());
    if (got < 0)
      return false;
    if (got == 0)
      return zip_fclose(entry.release()) == 0;
    if (!take(std::string_view(piece.data(), static_cast<std::size_t>(got))))
      return false;
  }
}

}  // namespace

bool Package::InflateInPieces(Item item, std::uint64_t cap,
                              const std::function<bool(std::string_view piece)>& take,
                              const std::stop_token& stop) {
  cap = std::min(cap, archive_->budget);
  std::uint64_t inflated = 0;
  const auto charged = [&](std::string_view piece) {
    inflated += piece.size();
    if (inflated > cap)
      return false;
    archive_->budget -= piece.size();
    return take(piece);
  };
  return ReadPieces(OpenToInflate(archive_->zip.get(), item), charged, stop);
}

std::optional<std::string> Package::Inflate(Item item, std::uint64_t cap,
                                            const std::stop_token& stop) {
  std::string bytes;
  const auto append = [&bytes](std::string_view piece) {
    bytes.append(piece);  // grows geometrically: linear in all
    return true;
  };
  if (!InflateInPieces(item, cap, append, stop))
    return std::nullopt;
  return bytes;
}

std::optional<Package::StoredItem> Package::Stored(Item item) const {
  zip_stat_t stat;
  zip_stat_init(&stat);
  constexpr zip_uint64_t kNeeded = ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD |
                                   ZIP_STAT_CRC | ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE;
  if (zip_stat_index(archive_->zip.get(), item, 0, &stat) != 0 ||
      (stat.valid & kNeeded) != kNeeded || stat.encryption_method != ZIP_EM_NONE)
    return std::nullopt;
  return StoredItem{.method = static_cast<std::uint16_t>(stat.comp_method),
                    .crc = stat.crc,
                    .compressed_size = stat.comp_size,
                    .size = stat.size};
}

bool Package::ReadStored(Item item, const std::function<bool(std::string_view piece)>& take,
                         const std::stop_token& stop) {
  if (!Stored(item))
    return false;
  return ReadPieces(EntryPtr(zip_fopen_index(archive_->zip.get(), item, ZIP_FL_COMPRESSED)), take,
                    stop);
}

bool Package::CopyableAsStored(Item item, const std::stop_token& stop) {
  const std::optional<StoredItem> stored = Stored(item);
  if (!stored || (stored->method != 0 && stored->method != 8))
    return false;
  std::uint64_t read = 0;
  const bool whole = ReadStored(
      item,
      [&read, &stored](std::string_view piece) {
        read += piece.size();
        return read <= stored->compressed_size;
      },
      stop);
  return whole && read == stored->compressed_size;
}

bool Package::Parse(Item item, std::uint64_t cap, const MarkupCaps& caps, XmlHandler& handler,
                    const std::stop_token& stop) {
  XmlPieceParser parser(caps, handler, stop);
  const auto feed = [&parser](std::string_view piece) { return parser.Feed(piece); };
  return InflateInPieces(item, cap, feed, stop) && parser.Finish();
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

std::optional<ContentTypes> Package::ReadContentTypes(const std::stop_token& stop) {
  const std::optional<Item> item = Locate("[Content_Types].xml");
  if (!item)
    return std::nullopt;
  ContentTypes types;
  ContentTypesReader reader(types);
  if (!Parse(*item, kContentTypesCap, kRelationshipsMarkup, reader, stop))
    return std::nullopt;
  return types;
}

std::string ContentTypes::Of(std::string_view part) const {
  const std::string name = ComparablePartName(part);
  std::string type;
  for (const auto& [override_name, content_type] : overrides) {
    if (override_name == name) {
      type = content_type;
      break;
    }
  }
  const std::size_t dot = name.rfind('.');
  if (type.empty() && dot != std::string::npos && name.find('/', dot) == std::string::npos) {
    const std::string_view extension = std::string_view(name).substr(dot + 1);
    for (const auto& [default_extension, content_type] : defaults) {
      if (default_extension == extension) {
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

std::uint64_t Package::Budget() const {
  return archive_->budget;
}

void Package::Spend(std::uint64_t bytes) {
  archive_->budget -= std::min(bytes, archive_->budget);
}

void Package::Refund(std::uint64_t bytes) {
  archive_->budget += std::min(bytes, UINT64_MAX - archive_->budget);
}

std::optional<std::string> Package::MainPart(const std::stop_token& stop) {
  const std::optional<std::vector<Relationship>> relationships = Relationships("", stop);
  if (!relationships)
    return std::nullopt;
  const auto main =
      std::find_if(relationships->begin(), relationships->end(), [](const Relationship& r) {
        return r.type == kOfficeDocumentTransitional || r.type == kOfficeDocumentStrict;
      });
  if (main == relationships->end())
    return std::nullopt;
  return main->target;
}

}  // namespace qevra::formats::open_xml
