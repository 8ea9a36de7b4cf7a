// formats/xlsx_kept.h
//
// What a sheet carries besides its cells, columns and merged ranges: the elements of a
// worksheet that hold no text (its tab colour and outline and page-fit flags, its views
// with their panes, zoom, grid lines and selection, the auto-filter's range, conditional
// formats without text, validations of numbers, dates, times and lengths, print options,
// margins and page setup). Each is read through a fixed list of element and attribute
// names; what may hold text (filter criteria, text rules, list validations, prompts and
// error messages, printer settings) is left out, and an element left with nothing worth
// carrying is dropped whole. The writer writes them back in the worksheet's order.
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

struct KeptName;  // a carried element's name, place and attributes

// Elements of one carried element, itself included (a sheet's conditional formats hold a
// few dozen); one with more is dropped.
inline constexpr std::size_t kMaxKeptElements = 10'000;

// Builds one carried element from the parse of a worksheet's child.
class KeptReader {
 public:
  // At a child of the worksheet named `local` (in the main namespace): false when it is
  // not one that is carried.
  bool Begin(std::string_view local, const open_xml::XmlAttributes& attributes);
  // Inside it.
  void Start(const open_xml::XmlName& element, const open_xml::XmlAttributes& attributes);
  void Text(std::string_view utf8);
  // At the end of an element inside it, or of itself: true for itself.
  bool End();
  // The element read, once it ended; nothing when it holds text or nothing worth carrying,
  // or more than kMaxKeptElements elements.
  std::optional<XlsxElement> Take();
  // The elements the last one taken holds, itself included.
  std::size_t elements() const { return elements_; }

 private:
  XlsxElement top_;
  std::vector<XlsxElement*> open_;
  std::vector<const KeptName*> names_;
  int skip_ = 0;
  std::size_t elements_ = 0;
};

// Adds `element` to `kept` at its place in the worksheet's order; false when the
// worksheet may hold only one of it and `kept` has one already (it is then dropped).
bool AddKept(std::vector<XlsxElement>& kept, XlsxElement element);

// Whether a carried element stands before sheetData in a worksheet.
bool IsBeforeSheetData(const XlsxElement& element);

// The element as XML, in the worksheet's default namespace. Its values need no escapes:
// the reader keeps only plain values, reference lists and numbers.
void AppendKept(const XlsxElement& element, std::string& out);

}  // namespace qevra::formats::xlsx
