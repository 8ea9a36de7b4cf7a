// formats/open_xml_package.h
//
// What the readers of Office Open XML packages (Word documents, Excel workbooks) share:
// opening the zip behind a small handle, its guard (only stored or deflated items without
// encryption, inflated bytes counted against caps whatever the archive claims, a cap on
// items), item lookup (no case, percent-decoded), relationship resolution, and parsing a
// part whole with a namespace-aware XML parser that refuses any DTD and caps nesting,
// markup and (between tokens) the stop request. The zip and XML libraries stay behind
// this header.
//
// No Qt. A Package is used by one thread at a time; different packages are independent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace qevra::formats::open_xml {

// Items of one package; a package with more is refused when opened.
inline constexpr std::int64_t kMaxItems = 20'000;

// XML nesting of a part, skipped subtrees included.
inline constexpr int kMaxDepth = 512;

// Bytes of a relationships part once inflated.
inline constexpr std::uint64_t kRelationshipsCap = std::uint64_t{1} << 20;

inline constexpr std::string_view kPackageRelationships =
    "http://schemas.openxmlformats.org/package/2006/relationships";
inline constexpr std::string_view kOfficeDocumentTransitional =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
inline constexpr std::string_view kOfficeDocumentStrict =
    "http://purl.oclc.org/ooxml/officeDocument/relationships/officeDocument";

// Start tags and attributes (namespace declarations included) that one part may hold,
// counted before it is parsed: the XML parser keeps every distinct name it meets in
// tables of its own before any handler is called, and these caps bound that.
struct MarkupCaps {
  std::size_t elements = 0;
  std::size_t attributes = 0;
  std::size_t attributes_per_element = 0;
};

// Markup of a relationships part.
inline constexpr MarkupCaps kRelationshipsMarkup = {
    .elements = 1'000'000, .attributes = 1'000'000, .attributes_per_element = 1'000};

// An element's or attribute's name: its namespace URI (empty for none) and local name.
struct XmlName {
  std::string_view uri;
  std::string_view local;
};

// The attributes of one start tag, valid during the call that is given them.
class XmlAttributes {
 public:
  explicit XmlAttributes(const char* const* raw) : raw_(raw) {}

  // Calls `visit(name, value)` for each attribute in document order.
  template <typename Visit>
  void ForEach(Visit&& visit) const {
    for (const char* const* a = raw_; a[0] != nullptr; a += 2)
      visit(SplitName(a[0]), std::string_view(a[1]));
  }

  // The value of the first attribute named `local` whose namespace `in_namespace` accepts
  // (called with its URI, empty for none), or nullopt.
  template <typename NamespaceTest>
  std::optional<std::string_view> Find(std::string_view local, NamespaceTest&& in_namespace) const {
    for (const char* const* a = raw_; a[0] != nullptr; a += 2) {
      const XmlName name = SplitName(a[0]);
      if (name.local == local && in_namespace(name.uri))
        return std::string_view(a[1]);
    }
    return std::nullopt;
  }

  // The value of the attribute `local` in no namespace, or nullopt.
  std::optional<std::string_view> Find(std::string_view local) const {
    return Find(local, [](std::string_view uri) { return uri.empty(); });
  }

  static XmlName SplitName(std::string_view expanded);

 private:
  const char* const* raw_;
};

// What a part's parse reports. Each call returns false to refuse the part: the parse
// ends at once and fails. Text is UTF-8, in as many pieces as the parser likes.
class XmlHandler {
 public:
  virtual bool Start(const XmlName& element, const XmlAttributes& attributes) = 0;
  virtual bool End(const XmlName& element) = 0;
  virtual bool Text(std::string_view utf8) = 0;
  // A namespace declaration coming into scope, before the start tag that holds it, and
  // going out of scope, after its end tag; `prefix` is empty for the default namespace.
  virtual bool NamespaceStart(std::string_view /*prefix*/, std::string_view /*uri*/) {
    return true;
  }
  virtual bool NamespaceEnd(std::string_view /*prefix*/) { return true; }

 protected:
  ~XmlHandler() = default;
};

// One relationship of a part, with its target resolved to an item name (nullopt when
// ResolveTarget refuses it). External targets, and relationships without a type or a
// target, are never listed.
struct Relationship {
  std::string id;
  std::string type;
  std::optional<std::string> target;
};

// The item name that `target` names, resolved against the folder of `source_part` (an
// item name; empty for the package itself), or against the package root when it starts
// with "/"; query and fragment dropped, "." and ".." resolved. Nothing for a target that
// climbs above the root, holds a backslash or names another scheme.
std::optional<std::string> ResolveTarget(std::string_view source_part, std::string_view target);

// "xl/_rels/workbook.xml.rels" for "xl/workbook.xml"; "_rels/.rels" for the package.
std::string RelationshipsPartName(std::string_view source_part);

// Whether the start tags and attributes of the XML `xml` are within `caps`, counted
// without parsing it as Package::Parse counts them; false for any DTD. A writer checks
// with it that the reader will take what it wrote.
bool MarkupWithinCaps(std::string_view xml, const MarkupCaps& caps);

// Parses `xml` whole as Package::Parse parses an item (markup counted within `caps`
// first, any DTD refused, nesting capped, `handler` told everything, `stop` watched).
bool ParseXml(std::string_view xml, const MarkupCaps& caps, XmlHandler& handler,
              const std::stop_token& stop);

// The value of the hexadecimal digit `c` (either case), or -1.
inline int HexValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// XML 1.0 Char, as one code point.
inline bool IsXmlChar(char32_t c) {
  if (c < 0x20)
    return c == 0x09 || c == 0x0A || c == 0x0D;
  if (c >= 0xD800 && c <= 0xDFFF)
    return false;
  return c != 0xFFFE && c != 0xFFFF && c <= 0x10FFFF;
}

void AppendUtf8(char32_t c, std::string& out);

// One item of a package being written.
struct ZipPart {
  std::string name;
  std::string bytes;
};

// The zip of `parts`, in that order, each deflated and stamped with one fixed time (so
// the same parts give the same bytes); built in memory. Nothing on any error.
std::optional<std::string> ZipInMemory(const std::vector<ZipPart>& parts);

// How opening a package went: kOleFile for a compound file (what Office writes for a
// password-protected document and for its old binary formats) under a package's name.
enum class PackageStatus { kOpen, kUnreadable, kOleFile };

struct OpenedPackage;

// An open package: move-only, the archive (and the file it reads) closed with it.
class Package {
 public:
  using Item = std::uint64_t;

  // The package in the regular file at `path` (opened through core's regular-files-only
  // reader, which refuses a folder, a FIFO or a device without waiting, and read from that
  // open file), or in `bytes`, which must outlive the package. kOleFile when the first
  // bytes are a compound file's signature; kUnreadable when the file cannot be read or is
  // not a zip this guard accepts, or holds more than kMaxItems items. `budget` caps the
  // bytes inflated from all its items together, beside each item's own cap.
  static OpenedPackage Open(const std::filesystem::path& path, std::uint64_t budget = UINT64_MAX);
  static OpenedPackage OpenBytes(std::string_view bytes, std::uint64_t budget = UINT64_MAX);

  Package(Package&&) noexcept;
  Package& operator=(Package&&) noexcept;
  ~Package();

  // The item `name`, compared without case; the percent-decoded name is tried when the
  // name as written is not there.
  std::optional<Item> Locate(std::string_view name) const;

  // The bytes of `item`, inflated piece by piece: nothing on any error of the zip (an
  // inflate or checksum error included), past `cap` or the package's budget, or once
  // `stop` is requested (asked between pieces).
  std::optional<std::string> Inflate(Item item, std::uint64_t cap, const std::stop_token& stop);

  // Inflates `item` (as Inflate) and parses it whole, once its markup is counted within
  // `caps`; `handler` hears its elements and text. False on any error of the zip or the
  // XML, any DTD, nesting deeper than kMaxDepth, a refusal of the handler, and when
  // `stop` is requested.
  bool Parse(Item item, std::uint64_t cap, const MarkupCaps& caps, XmlHandler& handler,
             const std::stop_token& stop);

  // The internal relationships of `source_part` (empty for the package) in document
  // order, from its relationships part (within kRelationshipsCap, its markup within
  // kRelationshipsMarkup). Nothing when that part is missing or cannot be read.
  std::optional<std::vector<Relationship>> Relationships(std::string_view source_part,
                                                         const std::stop_token& stop);

 private:
  struct Archive;
  explicit Package(std::unique_ptr<Archive> archive);
  static OpenedPackage FromArchive(std::unique_ptr<Archive> archive);

  std::unique_ptr<Archive> archive_;
};

struct OpenedPackage {
  PackageStatus status = PackageStatus::kUnreadable;
  std::optional<Package> package;  // set for kOpen only
};

}  // namespace qevra::formats::open_xml
