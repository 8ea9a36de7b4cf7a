// formats/open_xml_write.cc
//
// Writing packages: libzip builds the archive; the package's own parts that list the
// others ([Content_Types].xml and relationships parts) are built as text.
#include "formats/open_xml_write.h"

#include <zip.h>

#include <ctime>
#include <memory>

#include "core/file_bytes.h"

namespace qevra::formats::open_xml {
namespace {

struct ZipErrorHolder {
  ZipErrorHolder() { zip_error_init(&error); }
  ZipErrorHolder(const ZipErrorHolder&) = delete;
  ZipErrorHolder& operator=(const ZipErrorHolder&) = delete;
  ~ZipErrorHolder() { zip_error_fini(&error); }
  zip_error_t error;
};

}  // namespace

void AppendXmlEscaped(std::string_view text, std::string& out) {
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      // As references, so that neither line-end handling nor attribute normalisation
      // changes them.
      case '\t':
        out += "&#9;";
        break;
      case '\n':
        out += "&#10;";
        break;
      case '\r':
        out += "&#13;";
        break;
      default:
        out += c;
    }
  }
}

std::string ContentTypesXml(std::span<const PartType> parts) {
  std::string out(kXmlDeclaration);
  out +=
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" "
      "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>";
  for (const PartType& part : parts) {
    out += "<Override PartName=\"/";
    AppendXmlEscaped(part.name, out);
    out += "\" ContentType=\"";
    AppendXmlEscaped(part.content_type, out);
    out += "\"/>";
  }
  out += "</Types>";
  return out;
}

std::string RelationshipsXml(std::span<const RelationshipToWrite> relationships) {
  std::string out(kXmlDeclaration);
  out += "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  for (const RelationshipToWrite& r : relationships) {
    out += "<Relationship Id=\"";
    AppendXmlEscaped(r.id, out);
    out += "\" Type=\"";
    AppendXmlEscaped(r.type, out);
    out += "\" Target=\"";
    AppendXmlEscaped(r.target, out);
    out += "\"/>";
  }
  out += "</Relationships>";
  return out;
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
  std::vector<char> chunk(core::kFilePieceSize);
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

}  // namespace qevra::formats::open_xml
