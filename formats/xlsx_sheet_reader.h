// formats/xlsx_sheet_reader.h
//
// Reading a workbook's cells, for the workbook reader (xlsx_reader.h): the shared-string
// table, and each worksheet part's rows and cells, told to a CellSink as the part is
// parsed, with what the writer carries of the sheet beside its cells (xlsx_kept.h). The
// readers of a workbook's parts share PartReader and the Limits of one read.
//
// No Qt, no I/O: the parts come from open_xml::Package::Parse.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/open_xml_parse.h"
#include "formats/xlsx_common.h"
#include "formats/xlsx_reader.h"

namespace qevra::formats::xlsx {

using open_xml::XmlAttributes;
using open_xml::XmlName;

// What the readers of a workbook's sheets share: the ranges stored and the text taken so far.
struct Limits {
  std::size_t stored = 0;
  std::size_t text_units = 0;
  bool too_much_text = false;

  bool Store(std::size_t count = 1) {
    stored += count;
    return stored <= kMaxXlsxStoredRanges;
  }
};

// A reader of one part of a workbook: it counts the depth of elements, and keeps the text
// of an element it asks for (Capture), within kMaxXlsxSharedTextBytes.
class PartReader : public open_xml::XmlHandler {
 public:
  bool End(const XmlName& element) override {
    --depth_;
    return Ended(element);
  }
  bool Text(std::string_view utf8) override {
    if (!capturing_)
      return true;
    if (captured_.size() + utf8.size() > kMaxXlsxSharedTextBytes) {
      too_much_text_ = true;
      return false;
    }
    captured_ += utf8;
    return true;
  }
  bool too_much_text() const { return too_much_text_; }

 protected:
  ~PartReader() = default;
  virtual bool Ended(const XmlName& element) = 0;

  // Starts keeping the text of the current element.
  void Capture() {
    capturing_ = true;
    captured_.clear();
  }
  std::string TakeCaptured() {
    capturing_ = false;
    return std::move(captured_);
  }

  int depth_ = 0;
  bool too_much_text_ = false;

 private:
  bool capturing_ = false;
  std::string captured_;
};

// Reads the text of a string item (si or is): its t, and the t of its rich runs, each
// decoded; furigana readings (rPh) and their properties are not text.
class StringItem {
 public:
  // Called for each element inside the item, at `depth` below it (1 for its children).
  void Start(std::string_view local, int depth) {
    if (skip_depth_ != 0)
      return;
    if (local == "rPh" || local == "phoneticPr" || local == "rPr") {
      skip_depth_ = depth;
    } else if (local == "t" && (depth == 1 || depth == 2)) {
      in_text_ = true;
    }
  }
  // False when a t's text cannot be decoded.
  bool End(std::string_view local, int depth, std::string captured) {
    if (skip_depth_ != 0) {
      if (depth == skip_depth_)
        skip_depth_ = 0;
      return true;
    }
    if (local == "t" && in_text_) {
      in_text_ = false;
      std::optional<std::u16string> text = DecodeCellText(captured);
      if (!text)
        return false;
      text_ += *text;
    }
    return true;
  }
  bool in_text() const { return in_text_ && skip_depth_ == 0; }
  std::u16string Take() {
    skip_depth_ = 0;
    in_text_ = false;
    return std::move(text_);
  }

 private:
  int skip_depth_ = 0;
  bool in_text_ = false;
  std::u16string text_;
};

// The shared-string table: its texts in one buffer, with where each begins.
class SharedStringsReader final : public PartReader {
 public:
  bool Start(const XmlName& element, const XmlAttributes&) override {
    const int depth = ++depth_;
    if (depth == 1)
      return IsMain(element.uri) && element.local == "sst";
    if (depth == 2) {
      if (!IsMain(element.uri) || element.local != "si")
        return true;
      if (starts.size() >= kMaxXlsxSharedStrings)
        return false;
      in_item_ = true;
      return true;
    }
    if (in_item_ && IsMain(element.uri)) {
      item_.Start(element.local, depth - 2);
      if (item_.in_text())
        Capture();
    }
    return true;
  }

  std::u16string texts;
  std::vector<std::size_t> starts;

 private:
  bool Ended(const XmlName& element) override {
    const int depth = depth_ + 1;
    if (!in_item_ || !IsMain(element.uri))
      return true;
    if (depth == 2) {
      in_item_ = false;
      starts.push_back(texts.size());
      texts += item_.Take();
      if (texts.size() * 2 > kMaxXlsxSharedTextBytes) {
        too_much_text_ = true;
        return false;
      }
      return true;
    }
    return item_.End(element.local, depth - 2, item_.in_text() ? TakeCaptured() : std::string());
  }

  bool in_item_ = false;
  StringItem item_;
};

// A worksheet part's reader. It tells `sink` each row and each cell it carries (the texts
// with them) in the order the part gives them, which must be strictly increasing, and
// keeps in `sheet` what the writer carries beside the cells. `shared` is the workbook's
// shared-string table (nullptr when it has none), `cell_formats` the number of cell
// formats of its styles part.
class SheetReader : public PartReader {
 public:
  static std::unique_ptr<SheetReader> Make(const SharedStringsReader* shared,
                                           std::size_t cell_formats, Limits& limits,
                                           XlsxSheet& sheet, CellSink& sink);
  virtual ~SheetReader() = default;

  std::string drawing;  // the relationship id of the sheet's drawing, if any
};

}  // namespace qevra::formats::xlsx
