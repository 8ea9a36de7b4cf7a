// fuzz/xml_pieces_fuzz.cc
//
// The XML parser fed in pieces, as a part is while it is inflated: the first byte chooses
// how the rest is cut, and the rest is the part. However it is cut, it must be accepted
// or refused as it is whole, the handler must hear the same of an accepted part, and
// markup counted whole within the caps must agree. The caps are small, so that parts past
// them are common.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "formats/open_xml_parse.h"
#include "fuzz/fuzz_support.h"

namespace {

using qevra::formats::open_xml::MarkupCaps;
using qevra::formats::open_xml::XmlAttributes;
using qevra::formats::open_xml::XmlName;

constexpr MarkupCaps kCaps = {.elements = 64, .attributes = 64, .attributes_per_element = 8};

// Writes down all the parser reports.
class Recorder final : public qevra::formats::open_xml::XmlHandler {
 public:
  bool Start(const XmlName& element, const XmlAttributes& attributes) override {
    log += '<';
    Name(element);
    attributes.ForEach([this](const XmlName& name, std::string_view value) {
      log += ' ';
      Name(name);
      log += '=';
      log += value;
    });
    log += '>';
    return true;
  }
  bool End(const XmlName& element) override {
    log += "</";
    Name(element);
    return true;
  }
  bool Text(std::string_view utf8) override {
    log += utf8;
    return true;
  }
  bool NamespaceStart(std::string_view prefix, std::string_view uri) override {
    log += "{" + std::string(prefix) + "=" + std::string(uri);
    return true;
  }
  bool NamespaceEnd(std::string_view prefix) override {
    log += "}" + std::string(prefix);
    return true;
  }

  std::string log;

 private:
  void Name(const XmlName& name) {
    log += name.uri;
    log += '|';
    log += name.local;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0)
    return 0;
  const std::string_view xml = qevra::fuzz::AsChars(data + 1, size - 1);

  Recorder whole;
  const bool parsed = qevra::formats::open_xml::ParseXml(xml, kCaps, whole, {});
  if (parsed)
    QEVRA_FUZZ_CHECK(qevra::formats::open_xml::MarkupWithinCaps(xml, kCaps));

  // Pieces of 1 to 16 bytes, their sizes drawn from the first byte.
  Recorder cut;
  qevra::formats::open_xml::XmlPieceParser parser(kCaps, cut, {});
  std::uint32_t draw = data[0];
  bool fed = true;
  for (std::size_t at = 0; at < xml.size() && fed;) {
    draw = draw * 1103515245u + 12345u;
    const std::size_t piece = 1 + (draw >> 16) % 16;
    fed = parser.Feed(xml.substr(at, piece));
    at += piece;
  }
  const bool parsed_in_pieces = parser.Finish() && fed;
  QEVRA_FUZZ_CHECK(parsed_in_pieces == parsed);
  if (parsed)
    QEVRA_FUZZ_CHECK(cut.log == whole.log);
  return 0;
}
