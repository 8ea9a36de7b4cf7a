// formats/open_xml_write.cc
//
// Writing packages: the package's own parts that list the others ([Content_Types].xml
// and relationships parts) are built as text; zip_writer.h makes the archive.
#include "formats/open_xml_write.h"

#include "formats/zip_writer.h"

namespace qevra::formats::open_xml {

// Works one byte at a time, so the bytes of a multi-byte UTF-8 character match no case and pass
// through unchanged; "a<b" becomes "a&lt;b". The apostrophe is left as it is, because every
// attribute written here is quoted with double quotes.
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

// Part names are stored without a leading slash, so one is added here: "xl/workbook.xml" is
// written as PartName="/xl/workbook.xml". An empty span still gives a valid part holding only the
// two defaults.
std::string ContentTypesXml(std::span<const PartType> parts) {
  std::string out(kXmlDeclaration);
  out +=
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" "
      "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>";
  // Overrides follow the order of `parts`, so the same list always gives the same text.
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

// Every field is escaped, so ids, types or targets holding & or " still give well-formed XML; an
// empty span gives an empty Relationships element.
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

std::optional<std::string> ZipInMemory(const std::vector<ZipPart>& parts) {
  std::string bytes;
  // The sink appends every piece and never refuses, so a failure can come only from ZipWriter
  // itself.
  const ByteSink into_bytes = [&bytes](std::string_view piece) {
    bytes += piece;
    return true;
  };
  ZipWriter zip(into_bytes);
  for (const ZipPart& part : parts) {
    // A failed Add returns at once, and the partly built archive is dropped with `bytes`.
    if (!zip.Add(part.name, part.bytes))
      return std::nullopt;
  }
  // The bytes are returned only after Finish succeeds, never before.
  if (!zip.Finish())
    return std::nullopt;
  return bytes;
}

}  // namespace qevra::formats::open_xml
