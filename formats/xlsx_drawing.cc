// formats/xlsx_drawing.cc
//
// A drawing part is read by depth: the anchors under the root, their place and their one
// picture under each anchor, and the picture's image relationship wherever it stands in
// the picture. The written part holds what was read and a fixed picture element.
#include "formats/xlsx_drawing.h"

#include <algorithm>
#include <array>
#include <utility>

namespace qevra::formats::xlsx {
namespace {

using open_xml::XmlAttributes;
using open_xml::XmlName;

// The spreadsheet-drawing namespace: the root, every anchor, place and corner element must be in
// it, or the drawing is marked as holding something else; it is also the xdr prefix of the written
// part.
constexpr std::string_view kDrawingNs =
    "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing";
constexpr std::string_view kDrawingMainNs = "http://schemas.openxmlformats.org/drawingml/2006/main";

constexpr std::array<std::string_view, 3> kAnchors = {"twoCellAnchor", "oneCellAnchor",
                                                      "absoluteAnchor"};
// The only children of from and to that are kept; any other child marks the drawing as holding
// something else.
constexpr std::array<std::string_view, 4> kCorner = {"col", "colOff", "row", "rowOff"};

struct ImageKind {
  std::string_view extension;
  std::string_view content_type;
};
// Looked up by ImageContentType with an exact comparison, so "PNG" finds nothing; "jpeg" and "jpg"
// both give image/jpeg.
constexpr ImageKind kImageKinds[] = {
    {"png", "image/png"},   {"jpeg", "image/jpeg"}, {"jpg", "image/jpeg"},
    {"gif", "image/gif"},   {"bmp", "image/bmp"},   {"tif", "image/tiff"},
    {"tiff", "image/tiff"}, {"emf", "image/x-emf"}, {"wmf", "image/x-wmf"},
};

}  // namespace

// depth_ counts open elements: 1 is the root, 2 an anchor, 3 its place or picture, 4 a corner.
// Anything unexpected sets other_ and still returns true, so parsing goes on and only Take gives
// up.
bool DrawingReader::Start(const XmlName& element, const XmlAttributes& attributes) {
  const int depth = ++depth_;
  const bool drawing = element.uri == kDrawingNs;
  if (depth == 1) {
    other_ = other_ || !drawing || element.local != "wsDr";
    return true;
  }
  if (depth == 2) {
    if (!drawing || std::find(kAnchors.begin(), kAnchors.end(), element.local) == kAnchors.end()) {
      other_ = true;
      return true;
    }
    // A fresh record for each anchor; the last one was either kept at its End or dropped.
    current_ = {.picture = {.anchor = std::string(element.local)}};
    if (const auto edit_as = attributes.Find("editAs"); edit_as && IsPlainValue(*edit_as))
      current_.picture.anchor_attributes.push_back({"editAs", std::string(*edit_as)});
    return true;
  }
  if (depth == 3) {
    const std::string_view local = element.local;
    if (drawing && (local == "from" || local == "to")) {
      place_ = &current_.picture.place.emplace_back();
      place_->name = std::string(local);
    } else if (drawing && (local == "ext" || local == "pos")) {
      XlsxElement& place = current_.picture.place.emplace_back();
      place.name = std::string(local);
      // ext needs cx and cy, pos needs x and y, each a number of at most kMaxValueLength
      // characters, e.g. cx="914400".
      for (const std::string_view name :
           {local == "ext" ? "cx" : "x", local == "ext" ? "cy" : "y"}) {
        const auto value = attributes.Find(name);
        if (!value || !IsNumber(*value) || value->size() > kMaxValueLength) {
          other_ = true;
          return true;
        }
        place.attributes.push_back({std::string(name), std::string(*value)});
      }
    } else if (drawing && local == "pic" && !in_pic_ && current_.image_relationship.empty()) {
      in_pic_ = true;
    } else if (!(drawing && local == "clientData")) {
      other_ = true;  // a shape, a group, a chart, a second picture ...
    }
    return true;
  }
  // Depth-4 elements under ext, pos or clientData skip this check and reach only the blip test,
  // which needs in_pic_.
  if (depth == 4 && place_ != nullptr) {
    if (!drawing || std::find(kCorner.begin(), kCorner.end(), element.local) == kCorner.end()) {
      other_ = true;
      return true;
    }
    XlsxElement& corner = place_->children.emplace_back();
    corner.name = std::string(element.local);
    // Character data goes into this corner's text until its End clears number_.
    number_ = &corner.text;
    return true;
  }
  // A blip counts at any depth inside the pic; its embed must be in the Transitional relationships
  // namespace.
  if (in_pic_ && element.uri == kDrawingMainNs && element.local == "blip") {
    const auto embed = attributes.Find(
        "embed", [](std::string_view uri) { return uri == kTransitional.relationships; });
    if (embed && IsPlainValue(*embed))
      current_.image_relationship = std::string(*embed);
  }
  return true;
}

// Text may come in several pieces; a total over kMaxValueLength marks the drawing instead of being
// cut.
bool DrawingReader::Text(std::string_view utf8) {
  if (number_ != nullptr) {
    if (number_->size() + utf8.size() > kMaxValueLength)
      other_ = true;
    else
      number_->append(utf8.begin(), utf8.end());
  }
  return true;
}

bool DrawingReader::End(const XmlName&) {
  // depth_ is read before it drops, so depth is that of the element now closing.
  const int depth = depth_--;
  if (depth == 4 && number_ != nullptr) {
    // The corner is checked only once all its pieces are in, e.g. "1" then "23" as "123".
    if (!IsNumber(*number_))
      other_ = true;
    number_ = nullptr;
  } else if (depth == 3) {
    place_ = nullptr;
    in_pic_ = false;
  } else if (depth == 2 && !other_) {
    // Pictures past kMaxXlsxPictures are dropped without marking the drawing.
    if (current_.image_relationship.empty())
      other_ = true;  // an anchor without a picture
    else if (pictures_.size() < kMaxXlsxPictures)
      pictures_.push_back(std::move(current_));
  }
  return true;
}

std::vector<DrawnPicture> DrawingReader::Take() {
  // All or nothing: one unexpected element anywhere gives no pictures at all.
  if (other_)
    return {};
  return std::move(pictures_);
}

std::optional<std::string_view> ImageContentType(std::string_view extension) {
  for (const ImageKind& kind : kImageKinds) {
    if (kind.extension == extension)
      return kind.content_type;
  }
  return std::nullopt;
}

std::string DrawingPart(const std::vector<XlsxPicture>& pictures) {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";
  out += "<xdr:wsDr xmlns:xdr=\"" + std::string(kDrawingNs) + "\" xmlns:a=\"" +
         std::string(kDrawingMainNs) + "\" xmlns:r=\"" + std::string(kTransitional.relationships) +
         "\">";
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    const XlsxPicture& picture = pictures[i];
    const std::string n = std::to_string(i + 1);
    out += "<xdr:" + picture.anchor;
    // Values are written unescaped; IsPlainValue admitted no quote, ampersand or less-than, and
    // corner texts passed IsNumber.
    for (const XlsxAttribute& a : picture.anchor_attributes)
      out += ' ' + a.name + "=\"" + a.value + '"';
    out += '>';
    for (const XlsxElement& place : picture.place) {
      out += "<xdr:" + place.name;
      for (const XlsxAttribute& a : place.attributes)
        out += ' ' + a.name + "=\"" + a.value + '"';
      if (place.children.empty()) {
        out += "/>";
        continue;
      }
      out += '>';
      for (const XlsxElement& corner : place.children)
        out += "<xdr:" + corner.name + '>' + corner.text + "</xdr:" + corner.name + '>';
      out += "</xdr:" + place.name + '>';
    }
    // The pic element is fixed: picture i (from 0) gets id i+2, name "Picture i+1" and r:embed
    // "rId" i+1, so the third has id 4 and rId3.
    out += "<xdr:pic><xdr:nvPicPr><xdr:cNvPr id=\"" + std::to_string(i + 2) + "\" name=\"Picture " +
           n +
           "\"/><xdr:cNvPicPr><a:picLocks noChangeAspect=\"1\"/></xdr:cNvPicPr></xdr:nvPicPr>"
           "<xdr:blipFill><a:blip r:embed=\"rId" +
           n +
           "\"/><a:stretch><a:fillRect/></a:stretch></xdr:blipFill><xdr:spPr><a:prstGeom "
           "prst=\"rect\"><a:avLst/></a:prstGeom></xdr:spPr></xdr:pic><xdr:clientData/>";
    out += "</xdr:" + picture.anchor + '>';
  }
  return out + "</xdr:wsDr>";
}

}  // namespace qevra::formats::xlsx
