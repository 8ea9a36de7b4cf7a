// formats/open_xml_package.h
//
// Reading Office Open XML packages (Word documents, Excel workbooks, and any other kind
// built on them): opening the zip from a regular file behind a small handle, telling a
// compound file (password-protected or old binary) apart, its guard (only stored or
// deflated items without encryption, inflated bytes counted against caps whatever the
// archive claims, a cap on items, no item name twice), item lookup (ASCII case,
// percent-decoded, backslashes as slashes), the main part through _rels/.rels, content
// types, relationship resolution, and parsing a part within caps as it is inflated
// (open_xml_parse.h). Writing a package: open_xml_write.h. The zip and XML libraries stay
// behind these headers.
//
// A reader of a new kind: Package::Open (or OpenBytes for bytes in memory), then
// MainPart, Locate and Parse with an XmlHandler; Relationships and ReadContentTypes for
// the parts the main part names.
//
// No Qt. A Package is used by one thread at a time; different packages are independent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/open_xml_parse.h"
#include "formats/open_xml_write.h"

namespace qevra::formats::open_xml {

// Items of one package; a package with more is refused when opened.
inline constexpr std::int64_t kMaxItems = 20'000;

// Bytes of a relationships part once inflated.
inline constexpr std::uint64_t kRelationshipsCap = std::uint64_t{1} << 20;

inline constexpr std::string_view kPackageRelationships =
    "http://schemas.openxmlformats.org/package/2006/relationships";
inline constexpr std::string_view kOfficeDocumentTransitional =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
inline constexpr std::string_view kOfficeDocumentStrict =
    "http://purl.oclc.org/ooxml/officeDocument/relationships/officeDocument";

// Markup of a relationships part.
inline constexpr MarkupCaps kRelationshipsMarkup = {
    .elements = 1'000'000, .attributes = 1'000'000, .attributes_per_element = 1'000};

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

// What [Content_Types].xml says: the content type of each part by its name, else by its
// extension.
struct ContentTypes {
  std::vector<std::pair<std::string, std::string>> defaults;   // extension, content type
  std::vector<std::pair<std::string, std::string>> overrides;  // part name, content type

  // The media type of the item `part` in lower case, parameters left out; empty when the
  // package gives it none.
  std::string Of(std::string_view part) const;
};

// How opening a package went: kOleFile for a compound file (what Office writes for a
// password-protected document and for its old binary formats) under a package's name.
enum class PackageStatus { kOpen, kUnreadable, kOleFile };

struct OpenedPackage;

// An open package: move-only, the archive (and the file it reads) closed with it.
class Package {
 public:
  using Item = std::uint64_t;

  // A package whose item names repeat (in any letter case) is refused as unreadable: two
  // programs could each read another of the copies.
  //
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

  // The item `name`, compared in ASCII case only; the percent-decoded name is tried when
  // the name as written is not there. An item stored with backslashes for slashes
  // ("xl\\workbook.xml", as some tools write) is found under its slashed name, unless
  // that would give two items the same name.
  std::optional<Item> Locate(std::string_view name) const;

  // The bytes that may still be inflated from the package's budget, and a charge against
  // it for bytes inflated elsewhere on its behalf (from a package held inside it).
  std::uint64_t Budget() const;
  void Spend(std::uint64_t bytes);
  // Gives `bytes` back to the budget: for a second pass over parts a read already
  // inflated within it.
  void Refund(std::uint64_t bytes);

  // The item name of the main part: the target of the package's first internal
  // officeDocument relationship (either flavour). Nothing when there is none or the
  // package relationships cannot be read.
  std::optional<std::string> MainPart(const std::stop_token& stop);

  // The package's [Content_Types].xml (within kRelationshipsCap, its markup within
  // kRelationshipsMarkup). Nothing when it is missing or cannot be read.
  std::optional<ContentTypes> ReadContentTypes(const std::stop_token& stop);

  // The bytes of `item`, inflated piece by piece: nothing on any error of the zip (an
  // inflate or checksum error included), past `cap` or the package's budget, or once
  // `stop` is requested (asked between pieces).
  std::optional<std::string> Inflate(Item item, std::uint64_t cap, const std::stop_token& stop);

  // As Inflate, giving the bytes to `take` as they are inflated (each piece charged to the
  // budget); `take` returns false to stop. False then, and where Inflate gives nothing:
  // what was taken before is then to be thrown away.
  bool InflateInPieces(Item item, std::uint64_t cap,
                       const std::function<bool(std::string_view piece)>& take,
                       const std::stop_token& stop);

  // How `item` is stored: its method (0 stored, 8 deflated, or another), checksum and
  // sizes as the central directory gives them. Nothing for an encrypted item.
  struct StoredItem {
    std::uint16_t method = 0;
    std::uint32_t crc = 0;
    std::uint64_t compressed_size = 0;
    std::uint64_t size = 0;
  };
  std::optional<StoredItem> Stored(Item item) const;

  // The bytes of `item` as they are stored (compressed; never inflated, so not counted
  // against the budget), in pieces to `take`, which returns false to stop. False then, on
  // any error of the zip, and once `stop` is requested (asked between pieces).
  bool ReadStored(Item item, const std::function<bool(std::string_view piece)>& take,
                  const std::stop_token& stop);

  // Whether `item` can be copied into another zip as it is stored: stored or deflated, and
  // its stored bytes read whole, to the size the central directory gives (a damaged local
  // header that the directory hides fails here, not in the middle of a write).
  bool CopyableAsStored(Item item, const std::stop_token& stop);

  // Parses `item` as it is inflated (InflateInPieces), each piece's markup counted within
  // `caps` (XmlPieceParser); `handler` hears its elements and text. False on any error of
  // the zip or the XML, any DTD, nesting deeper than kMaxDepth, a refusal of the handler,
  // and when `stop` is requested. The handler may have heard part of the item by then.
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
