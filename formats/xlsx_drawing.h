// formats/xlsx_drawing.h
//
// The pictures of a sheet: a drawing that places only pictures is carried as their
// anchors (cell corners, offsets and sizes) and their images, copied as they were; the
// pictures' names and alternative texts are not. A drawing that holds anything else (a
// shape or text box, a chart, a group) may hold text and is dropped whole.
//
// No Qt, no I/O.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/open_xml_package.h"
#include "formats/xlsx_common.h"

namespace qevra::formats::xlsx {

// A picture as the drawing part gives it: its anchor, and its image's relationship id.
struct DrawnPicture {
  XlsxPicture picture;  // image and extension not yet filled
  std::string image_relationship;
};

// Reads a drawing part of the Transitional flavour; `pictures` is what it places, empty
// when it places anything but pictures.
class DrawingReader final : public open_xml::XmlHandler {
 public:
  bool Start(const open_xml::XmlName& element, const open_xml::XmlAttributes& attributes) override;
  bool End(const open_xml::XmlName& element) override;
  bool Text(std::string_view utf8) override;

  // The pictures, once the part parsed; none when it holds anything else.
  std::vector<DrawnPicture> Take();

 private:
  int depth_ = 0;
  bool other_ = false;  // something that is no picture
  bool in_pic_ = false;
  DrawnPicture current_;
  XlsxElement* place_ = nullptr;  // the from, to, ext or pos being read
  std::string* number_ = nullptr;
  std::vector<DrawnPicture> pictures_;
};

// The content type of an image part named with `extension` (lower case), or nothing for
// a kind of image that is not carried.
std::optional<std::string_view> ImageContentType(std::string_view extension);

// The drawing part of `pictures`, whose images are relationships rId1, rId2, ... in order.
std::string DrawingPart(const std::vector<XlsxPicture>& pictures);

}  // namespace qevra::formats::xlsx
