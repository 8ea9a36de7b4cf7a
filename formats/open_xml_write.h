// formats/open_xml_write.h
//
// Writing Office Open XML packages: the XML declaration and escape every part uses, the
// [Content_Types].xml and relationships parts built from a list, and the zip itself.
//
// No Qt. Safe to call from any thread.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qevra::formats::open_xml {

// The declaration every part written starts with.
inline constexpr std::string_view kXmlDeclaration =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";

// Appends UTF-8 `text` escaped for XML content and attribute values alike: &, <, > and "
// as entities, tab, LF and CR as character references (so that neither line-end handling
// nor attribute normalisation changes them).
void AppendXmlEscaped(std::string_view text, std::string& out);

// A part's name in the package ("xl/workbook.xml", no leading "/") and its content type.
struct PartType {
  std::string name;
  std::string content_type;
};

// [Content_Types].xml: the defaults for .rels and .xml, and one override per part.
std::string ContentTypesXml(std::span<const PartType> parts);

// One relationship as written: `target` relative to the source part's folder.
struct RelationshipToWrite {
  std::string id;
  std::string type;
  std::string target;
};

// A relationships part listing `relationships` in order.
std::string RelationshipsXml(std::span<const RelationshipToWrite> relationships);

// One item of a package being written.
struct ZipPart {
  std::string name;
  std::string bytes;
};

// The zip of `parts`, in that order, each deflated and stamped with one fixed time (so
// the same parts give the same bytes); built in memory with ZipWriter (zip_writer.h,
// which writes into a sink and copies entries of other packages as stored). Nothing on
// any error.
std::optional<std::string> ZipInMemory(const std::vector<ZipPart>& parts);

}  // namespace qevra::formats::open_xml
