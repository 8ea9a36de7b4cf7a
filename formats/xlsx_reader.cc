// formats/xlsx_reader.cc
//
// The reader follows the relationships from the package to the workbook, and from the
// workbook to its sheets, shared strings, styles and theme; it never assumes xl/. Each
// part is parsed by open_xml_package within its own cap and the workbook's budget. Rows
// and cells go to a sink as the sheet gives them, in an order that must be strictly
// increasing: a read keeps only the texts, the writer's pass writes each cell as it comes;
// no count, dimension or range that the file claims is ever used to reserve memory.
#include "formats/xlsx_reader.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <utility>

#include "formats/open_xml_package.h"
#include "formats/text_codecs.h"
#include "formats/xlsx_drawing.h"
#include "formats/xlsx_kept.h"

namespace qevra::formats {
namespace xlsx {
namespace {

using open_xml::Package;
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

// ---------------------------------------------------------------------------
// The workbook part.

struct SheetEntry {
  std::string name;
  std::string state;
  std::string relationship;
};

class WorkbookReader final : public PartReader {
 public:
  bool Start(const XmlName& element, const XmlAttributes& attributes) override {
    const int depth = ++depth_;
    if (depth == 1) {
      strict = element.uri == kStrict.main;
      return IsMain(element.uri) && element.local == "workbook";
    }
    if (!IsMain(element.uri))
      return true;
    if (depth == 2 && element.local == "workbookPr") {
      const auto value = attributes.Find("date1904");
      date1904 = value == "1" || value == "true";
    } else if (depth == 3 && element.local == "sheet") {
      return AddSheet(attributes);
    } else if (depth == 3 && element.local == "definedName") {
      name_ = {};
      attributes.ForEach([this](const XmlName& name, std::string_view value) {
        if (name.uri.empty() &&
            (name.local == "name" || name.local == "localSheetId" || name.local == "hidden")) {
          name_.attributes.push_back({std::string(name.local), std::string(value)});
        }
      });
      in_name_ = true;
      Capture();
    }
    return true;
  }

  bool strict = false;
  bool date1904 = false;
  std::vector<SheetEntry> sheets;
  std::vector<XlsxDefinedName> names;

 private:
  bool Ended(const XmlName& element) override {
    if (in_name_ && element.local == "definedName") {
      in_name_ = false;
      name_.text = TakeCaptured();
      const bool has_name = std::any_of(name_.attributes.begin(), name_.attributes.end(),
                                        [](const XlsxAttribute& a) { return a.name == "name"; });
      if (has_name && name_.text.size() <= kMaxXlsxFormula &&
          !HasBracketOutsideLiterals(name_.text) && names.size() < kMaxDefinedNames) {
        names.push_back(std::move(name_));
      }
    }
    return true;
  }

  bool AddSheet(const XmlAttributes& attributes) {
    if (sheets.size() >= kMaxXlsxSheets)
      return false;
    const auto name = attributes.Find("name");
    const auto state = attributes.Find("state").value_or("visible");
    const auto id = attributes.Find("id", [](std::string_view uri) {
      return uri == kTransitional.relationships || uri == kStrict.relationships;
    });
    if (!name || !id)
      return false;
    const std::optional<std::u16string> wide = Utf8ToUtf16(*name);
    if (!wide || wide->empty() || wide->size() > kMaxNameLength ||
        wide->find_first_of(u"[]:*?/\\") != std::u16string::npos) {
      return false;
    }
    if (!seen_names_.insert(AsciiLower(*name)).second)
      return false;
    if (state != "visible" && state != "hidden" && state != "veryHidden")
      return false;
    sheets.push_back({.name = std::string(*name),
                      .state = state == "visible" ? "" : std::string(state),
                      .relationship = std::string(*id)});
    return true;
  }

  std::set<std::string> seen_names_;
  bool in_name_ = false;
  XlsxDefinedName name_;
};

// ---------------------------------------------------------------------------
// Shared strings: their texts in one buffer, with where each begins.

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

// ---------------------------------------------------------------------------
// The styles part: how many cell formats it has (a style index must be below).

class StylesReader final : public PartReader {
 public:
  bool Start(const XmlName& element, const XmlAttributes&) override {
    const int depth = ++depth_;
    if (depth == 1)
      return IsMain(element.uri) && element.local == "styleSheet";
    if (depth == 2 && IsMain(element.uri) && element.local == "cellXfs")
      in_cell_formats_ = true;
    if (depth == 3 && in_cell_formats_ && IsMain(element.uri) && element.local == "xf")
      ++cell_formats;
    return true;
  }

  std::size_t cell_formats = 0;

 private:
  bool Ended(const XmlName&) override {
    if (depth_ == 1)
      in_cell_formats_ = false;
    return true;
  }
  bool in_cell_formats_ = false;
};

// Any well-formed part (the theme): only parsed.
class AnyPartReader final : public PartReader {
 public:
  bool Start(const XmlName&, const XmlAttributes&) override { return true; }

 private:
  bool Ended(const XmlName&) override { return true; }
};

// ---------------------------------------------------------------------------
// A worksheet.

// The array and data-table ranges that are open at the current row, none overlapping
// another in columns: a cell inside one (but its anchor) holds a result, not a text.
class FormulaRanges {
 public:
  // Adds `range`, anchored at (row, column); false when it is not anchored at its
  // top-left cell or overlaps an open range.
  bool Add(const Range& range, std::uint32_t row, std::uint32_t column) {
    if (range.top != row || range.left != column)
      return false;
    auto it = open_.lower_bound(range.left);
    if (it != open_.begin()) {
      auto before = std::prev(it);
      if (before->second.bottom < row)
        open_.erase(before);
      else if (before->second.right >= range.left)
        return false;
    }
    while (it != open_.end() && it->first <= range.right) {
      if (it->second.bottom >= row)
        return false;
      it = open_.erase(it);
    }
    open_.emplace(range.left, range);
    return true;
  }

  bool Covers(std::uint32_t row, std::uint32_t column) {
    auto it = open_.upper_bound(column);
    if (it == open_.begin())
      return false;
    --it;
    if (it->second.bottom < row) {
      open_.erase(it);
      return false;
    }
    return it->second.right >= column && !(it->second.top == row && it->second.left == column);
  }

 private:
  std::map<std::uint32_t, Range> open_;  // by left column
};

class SheetReader final : public PartReader {
 public:
  SheetReader(const SharedStringsReader* shared, std::size_t cell_formats, Limits& limits,
              XlsxSheet& sheet, CellSink& sink)
      : shared_(shared), cell_formats_(cell_formats), limits_(limits), sheet_(sheet), sink_(sink) {}

  std::string drawing;  // the relationship id of the sheet's drawing, if any

  bool Start(const XmlName& element, const XmlAttributes& attributes) override {
    const int depth = ++depth_;
    if (depth == 1)
      return IsMain(element.uri) && element.local == "worksheet";
    if (in_kept_) {
      kept_.Start(element, attributes);
      return true;
    }
    if (depth == 2 && skip_depth_ == 0 && IsMain(element.uri) &&
        kept_.Begin(element.local, attributes)) {
      in_kept_ = true;
      return true;
    }
    if (!IsMain(element.uri) || skip_depth_ != 0) {
      if (skip_depth_ == 0)
        skip_depth_ = depth;
      return true;
    }
    const std::string_view local = element.local;
    if (depth == 2) {
      if (local == "sheetFormatPr")
        sheet_.format = Carried(attributes, kFormatAttributes);
      if (local == "drawing") {
        drawing = std::string(
            attributes
                .Find("id", [](std::string_view uri) { return uri == kTransitional.relationships; })
                .value_or(""));
      }
      in_data_ = local == "sheetData";
      return true;
    }
    if (depth == 3 && local == "col")
      return AddColumn(attributes);
    if (depth == 3 && local == "mergeCell")
      return AddMerge(attributes);
    if (!in_data_)
      return true;
    if (depth == 3 && local == "row")
      return StartRow(attributes);
    if (depth == 4 && local == "c")
      return StartCell(attributes);
    if (depth == 5 && in_cell_)
      return StartInCell(local, attributes);
    if (depth > 5 && in_inline_) {
      item_.Start(local, depth - 5);
      if (item_.in_text())
        Capture();
    }
    return true;
  }

 private:
  bool Text(std::string_view utf8) override {
    if (in_kept_) {
      kept_.Text(utf8);
      return true;
    }
    return PartReader::Text(utf8);
  }

  bool Ended(const XmlName& element) override {
    const int depth = depth_ + 1;
    if (in_kept_) {
      if (!kept_.End())
        return true;
      in_kept_ = false;
      std::optional<XlsxElement> kept = kept_.Take();
      return !kept || !AddKept(sheet_.kept, std::move(*kept)) || limits_.Store(kept_.elements());
    }
    if (skip_depth_ != 0) {
      if (depth == skip_depth_)
        skip_depth_ = 0;
      return true;
    }
    if (depth == 2)
      in_data_ = false;
    if (depth == 3 && in_row_) {
      in_row_ = false;
      return sink_.EndRow();
    }
    if (!in_cell_)
      return true;
    if (depth == 4)
      return EndCell();
    if (depth == 5) {
      if (element.local == "v" && in_value_) {
        in_value_ = false;
        cell_value_ = TakeCaptured();
      } else if (element.local == "f" && in_formula_) {
        in_formula_ = false;
        cell_formula_ = TakeCaptured();
      } else if (element.local == "is") {
        in_inline_ = false;
      }
      return true;
    }
    if (in_inline_)
      return item_.End(element.local, depth - 5, item_.in_text() ? TakeCaptured() : std::string());
    return true;
  }

  // The attributes of `names` that `attributes` holds, each in no namespace and plain;
  // a style index is kept only when the styles part has that format.
  template <std::size_t N>
  XlsxAttributes Carried(const XmlAttributes& attributes,
                         const std::array<std::string_view, N>& names) const {
    XlsxAttributes kept;
    attributes.ForEach([&](const XmlName& name, std::string_view value) {
      if (!name.uri.empty() || std::find(names.begin(), names.end(), name.local) == names.end())
        return;
      if ((name.local == "s" || name.local == "style") && !IsStyle(value))
        return;
      if (IsPlainValue(value))
        kept.push_back({std::string(name.local), std::string(value)});
    });
    return kept;
  }

  bool IsStyle(std::string_view value) const {
    return IsDigits(value, 10) && DigitsValue(value) < cell_formats_;
  }

  bool AddColumn(const XmlAttributes& attributes) {
    const auto min = attributes.Find("min");
    const auto max = attributes.Find("max");
    if (!min || !max || !IsDigits(*min, 5) || !IsDigits(*max, 5))
      return true;
    const std::uint64_t first = DigitsValue(*min);
    const std::uint64_t last = DigitsValue(*max);
    if (first < 1 || last < first || last > kMaxColumn)
      return true;
    if (!limits_.Store())
      return false;
    sheet_.columns.push_back(Carried(attributes, kColumnAttributes));
    return true;
  }

  bool AddMerge(const XmlAttributes& attributes) {
    const auto ref = attributes.Find("ref");
    if (!ref || !ParseRange(*ref) || !limits_.Store())
      return false;
    sheet_.merges.emplace_back(*ref);
    return true;
  }

  bool StartRow(const XmlAttributes& attributes) {
    std::uint64_t row = last_row_ + 1;
    if (const auto r = attributes.Find("r")) {
      if (!IsDigits(*r, 7))
        return false;
      row = DigitsValue(*r);
    }
    if (row <= last_row_ || row > kMaxRow)
      return false;
    last_row_ = static_cast<std::uint32_t>(row);
    last_column_ = 0;
    in_row_ = true;
    return sink_.Row(last_row_, Carried(attributes, kRowAttributes));
  }

  bool StartCell(const XmlAttributes& attributes) {
    if (last_row_ == 0)
      return false;
    // One look at the attributes: a sheet's cells are most of what any pass reads.
    std::optional<std::string_view> r, s, t;
    attributes.ForEach([&](const XmlName& name, std::string_view value) {
      std::optional<std::string_view>* found = !name.uri.empty()   ? nullptr
                                               : name.local == "r" ? &r
                                               : name.local == "s" ? &s
                                               : name.local == "t" ? &t
                                                                   : nullptr;
      if (found != nullptr)
        *found = value;
    });
    std::uint32_t column = last_column_ + 1;
    if (r) {
      const auto position = ParseCellRef(*r);
      if (!position || position->first != last_row_)
        return false;
      column = position->second;
    }
    if (column <= last_column_ || column > kMaxColumn)
      return false;
    last_column_ = column;
    cell_ = {.row = last_row_, .column = column};
    text_.clear();
    if (s && IsStyle(*s))
      cell_.style = std::string(*s);
    cell_type_ = std::string(t.value_or("n"));
    in_cell_ = true;
    has_value_ = has_formula_ = has_inline_ = false;
    cell_value_.clear();
    cell_formula_.clear();
    formula_attributes_.clear();
    return true;
  }

  bool StartInCell(std::string_view local, const XmlAttributes& attributes) {
    if (local == "v") {
      has_value_ = in_value_ = true;
      Capture();
    } else if (local == "f") {
      has_formula_ = in_formula_ = true;
      formula_attributes_ = Carried(attributes, kFormulaAttributes);
      Capture();
    } else if (local == "is") {
      has_inline_ = in_inline_ = true;
      item_.Take();
    } else {
      skip_depth_ = depth_;
    }
    return true;
  }

  std::string_view FormulaAttribute(std::string_view name) const {
    for (const XlsxAttribute& a : formula_attributes_) {
      if (a.name == name)
        return a.value;
    }
    return {};
  }

  bool AddText(std::u16string text) {
    limits_.text_units += text.size();
    if (limits_.text_units > kMaxXlsxTextUnits) {
      limits_.too_much_text = true;
      return false;
    }
    cell_.kind = XlsxCellKind::kText;
    text_ = std::move(text);
    return true;
  }

  // A stored value of type `type` ("n", "b", "e", "d"), checked. An ISO date may carry
  // any precision Excel writes (2009-05-07T11:01:02.00000024400651375).
  bool IsValue(std::string_view type, std::string_view value) const {
    if (value.empty() || value.size() > (type == "d" ? kMaxIsoDateLength : kMaxValueLength))
      return false;
    if (type == "b")
      return value == "0" || value == "1";
    if (type == "e")
      return value[0] == '#' && std::none_of(value.begin(), value.end(), [](char c) {
               return c == '<' || c == '&' || c == '"' || static_cast<unsigned char>(c) < 0x20;
             });
    if (type == "d")
      return std::all_of(value.begin(), value.end(), [](char c) {
        return (c >= '0' && c <= '9') || c == '-' || c == ':' || c == 'T' || c == '.' || c == 'Z' ||
               c == '+';
      });
    return IsNumber(value);
  }

  bool SetValue(std::string_view type) {
    if (!IsValue(type, cell_value_))
      return false;
    cell_.type = type == "n" ? "" : std::string(type);
    cell_.value = cell_value_;
    return true;
  }

  bool EndFormula() {
    const std::string_view kind = FormulaAttribute("t");
    const std::string_view group = FormulaAttribute("si");
    const bool frozen = HasBracketOutsideLiterals(cell_formula_) ||
                        (kind == "shared" && frozen_groups_.contains(std::string(group)));
    if (frozen) {
      // It names what the new workbook drops: kept as its last result.
      if (kind == "shared" && !group.empty())
        frozen_groups_.insert(std::string(group));
      if (cell_type_ == "inlineStr" && !has_value_ && has_inline_)
        return AddText(item_.Take());
      if (!has_value_)
        return true;
      if (cell_type_ == "str" || cell_type_ == "inlineStr")
        return AddTextFromValue();
      cell_.kind = XlsxCellKind::kValue;
      return SetValue(cell_type_);
    }
    if (cell_formula_.size() > kMaxXlsxFormula)
      return false;
    if ((kind == "array" || kind == "dataTable") && !FormulaAttribute("ref").empty()) {
      const std::optional<Range> range = ParseRange(FormulaAttribute("ref"));
      if (!range || !ranges_.Add(*range, cell_.row, cell_.column))
        return false;
    }
    cell_.kind = XlsxCellKind::kFormula;
    cell_.formula = std::move(cell_formula_);
    cell_.formula_attributes = std::move(formula_attributes_);
    // A text result would show the text the workbook encrypts: dropped, and recomputed.
    const bool text_result = cell_type_ == "str" || cell_type_ == "s" || cell_type_ == "inlineStr";
    if (has_value_ && !text_result)
      return SetValue(cell_type_);
    return true;
  }

  bool AddTextFromValue() {
    std::optional<std::u16string> text = DecodeCellText(cell_value_);
    return text && AddText(std::move(*text));
  }

  bool EndCell() {
    in_cell_ = in_value_ = in_formula_ = in_inline_ = false;
    // An empty value (<v/>, as openpyxl writes one in every formula cell) is no value.
    has_value_ = has_value_ && !cell_value_.empty();
    bool ok = true;
    if (has_formula_) {
      ok = EndFormula();
    } else if (cell_type_ == "s") {
      if (has_value_) {
        if (!IsDigits(cell_value_, 10) || shared_ == nullptr ||
            DigitsValue(cell_value_) >= shared_->starts.size()) {
          return false;
        }
        const std::size_t index = DigitsValue(cell_value_);
        const std::size_t begin = shared_->starts[index];
        const std::size_t end =
            index + 1 < shared_->starts.size() ? shared_->starts[index + 1] : shared_->texts.size();
        ok = AddText(shared_->texts.substr(begin, end - begin));
      }
    } else if (cell_type_ == "inlineStr") {
      ok = AddText(item_.Take());
    } else if (cell_type_ == "str") {
      if (has_value_ && !ranges_.Covers(cell_.row, cell_.column))
        ok = AddTextFromValue();
    } else if (cell_type_ == "n" || cell_type_ == "b" || cell_type_ == "e" || cell_type_ == "d") {
      if (has_value_) {
        cell_.kind = XlsxCellKind::kValue;
        ok = SetValue(cell_type_);
      }
    } else {
      return false;
    }
    if (!ok)
      return false;
    if (cell_.kind == XlsxCellKind::kEmpty && cell_.style.empty())
      return true;  // nothing to carry
    return sink_.Cell(cell_, std::move(text_));
  }

  const SharedStringsReader* shared_;
  std::size_t cell_formats_;
  Limits& limits_;
  XlsxSheet& sheet_;
  CellSink& sink_;

  int skip_depth_ = 0;
  bool in_kept_ = false;
  KeptReader kept_;
  bool in_data_ = false;
  bool in_row_ = false;
  std::uint32_t last_row_ = 0;
  std::uint32_t last_column_ = 0;
  FormulaRanges ranges_;
  std::set<std::string> frozen_groups_;

  bool in_cell_ = false;
  XlsxCell cell_;
  std::string cell_type_;
  bool has_value_ = false, has_formula_ = false, has_inline_ = false;
  bool in_value_ = false, in_formula_ = false, in_inline_ = false;
  std::string cell_value_;
  std::string cell_formula_;
  XlsxAttributes formula_attributes_;
  std::u16string text_;
  StringItem item_;
};

// The sink of a read: the texts and where they stand, and how many cells are left as
// they are.
class Collector final : public CellSink {
 public:
  explicit Collector(XlsxWorkbook& workbook) : workbook_(workbook) {}

  bool BeginSheet(std::size_t sheet) override {
    sheet_ = sheet;
    return true;
  }
  bool EndSheet() override { return true; }
  bool Row(std::uint32_t, const XlsxAttributes&) override { return true; }
  bool EndRow() override { return true; }
  bool Cell(const XlsxCell& cell, std::u16string&& text) override {
    if (cell.kind == XlsxCellKind::kText) {
      workbook_.texts.push_back(std::move(text));
      workbook_.text_cells.push_back({.sheet = sheet_, .row = cell.row, .column = cell.column});
    } else if (cell.kind == XlsxCellKind::kValue || cell.kind == XlsxCellKind::kFormula) {
      ++workbook_.sheets[sheet_].value_cells;
    }
    return true;
  }

 private:
  XlsxWorkbook& workbook_;
  std::size_t sheet_ = 0;
};

// ---------------------------------------------------------------------------
// The whole read.

struct Reading {
  Package& package;
  const std::stop_token& stop;
  CellSink* sink = nullptr;  // nullptr for a read, which collects into result
  XlsxRead result;
  Limits limits;
};

// How `item` is stored, when the writer can copy it as it is.
std::optional<XlsxStoredPart> StoredPart(Package& package, Package::Item item,
                                         const std::stop_token& stop) {
  const std::optional<Package::StoredItem> stored = package.Stored(item);
  if (!stored || !package.CopyableAsStored(item, stop))
    return std::nullopt;
  return XlsxStoredPart{.item = item, .crc = stored->crc, .size = stored->size};
}

// Parses the part `item` with `reader`; on failure sets the status the failure means.
bool ParsePart(Reading& reading, std::string_view item, std::uint64_t cap, PartReader& reader) {
  const std::optional<Package::Item> index = reading.package.Locate(item);
  if (index && reading.package.Parse(*index, cap, kPartMarkup, reader, reading.stop))
    return true;
  if (reader.too_much_text() || reading.limits.too_much_text)
    reading.result.outcome = Outcome::kTooManyCharacters;
  return false;
}

// How the part `item` is stored, once it is stored or deflated and parsed whole with
// `reader` (the styles and theme, which are copied as they are stored).
std::optional<XlsxStoredPart> CopiedPart(Reading& reading, std::string_view item,
                                         PartReader& reader) {
  const std::optional<Package::Item> index = reading.package.Locate(item);
  if (!index)
    return std::nullopt;
  const std::optional<XlsxStoredPart> stored = StoredPart(reading.package, *index, reading.stop);
  if (!stored ||
      !reading.package.Parse(*index, kXlsxStylesPartCap, kPartMarkup, reader, reading.stop))
    return std::nullopt;
  return stored;
}

const open_xml::Relationship* FindRelationship(const std::vector<open_xml::Relationship>& list,
                                               std::string_view type) {
  const auto it = std::find_if(list.begin(), list.end(), [type](const open_xml::Relationship& r) {
    return IsType(r.type, type);
  });
  return it == list.end() ? nullptr : &*it;
}

struct SheetDrawing {
  std::size_t sheet;
  std::string part;
  std::string relationship;
};

// The pictures of a sheet's drawing; a drawing that cannot be read, or holds anything
// but pictures, leaves the sheet without any. False only when the read is stopped.
bool ReadPictures(Reading& reading, const SheetDrawing& drawing, std::size_t& pictures) {
  Package& package = reading.package;
  const auto sheet_relationships = package.Relationships(drawing.part, reading.stop);
  if (!sheet_relationships)
    return !reading.stop.stop_requested();
  const auto part = std::find_if(
      sheet_relationships->begin(), sheet_relationships->end(),
      [&drawing](const open_xml::Relationship& r) { return r.id == drawing.relationship; });
  if (part == sheet_relationships->end() || !part->target || !IsType(part->type, "drawing"))
    return true;
  const std::optional<Package::Item> item = package.Locate(*part->target);
  DrawingReader reader;
  if (!item || !package.Parse(*item, kXlsxDrawingPartCap, kPartMarkup, reader, reading.stop))
    return !reading.stop.stop_requested();
  std::vector<DrawnPicture> drawn = reader.Take();
  const auto images = package.Relationships(*part->target, reading.stop);
  if (drawn.empty() || !images)
    return !reading.stop.stop_requested();
  std::vector<XlsxPicture> kept;
  for (DrawnPicture& picture : drawn) {
    const auto image = std::find_if(
        images->begin(), images->end(),
        [&picture](const open_xml::Relationship& r) { return r.id == picture.image_relationship; });
    if (image == images->end() || !image->target || !IsType(image->type, "image"))
      return true;
    std::string extension = image->target->substr(image->target->rfind('.') + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    const std::optional<Package::Item> image_item = package.Locate(*image->target);
    if (!ImageContentType(extension) || !image_item || ++pictures > kMaxXlsxPictures)
      return true;
    // Inflated once to check it whole and charge it to the budget, then let go: the
    // writer copies it as it is stored.
    const std::optional<XlsxStoredPart> stored = StoredPart(package, *image_item, reading.stop);
    if (!stored || !package.Inflate(*image_item, kXlsxPictureCap, reading.stop))
      return !reading.stop.stop_requested();
    picture.picture.image = *stored;
    picture.picture.extension = std::move(extension);
    kept.push_back(std::move(picture.picture));
  }
  reading.result.value.sheets[drawing.sheet].pictures = std::move(kept);
  return true;
}

bool ReadWorkbook(Reading& reading) {
  Package& package = reading.package;
  const std::optional<std::string> main = package.MainPart(reading.stop);
  if (!main)
    return false;
  const std::string workbook_part = *main;
  const auto relationships = package.Relationships(workbook_part, reading.stop);
  if (!relationships)
    return false;

  WorkbookReader workbook_reader;
  if (!ParsePart(reading, workbook_part, kXlsxWorkbookPartCap, workbook_reader))
    return false;
  XlsxWorkbook& workbook = reading.result.value;
  workbook.strict = workbook_reader.strict;
  workbook.date1904 = workbook_reader.date1904;
  workbook.names = std::move(workbook_reader.names);
  if (workbook_reader.sheets.empty())
    return true;  // a workbook without sheets has no text cell

  std::size_t cell_formats = 0;
  // A styles or theme part that the workbook names but the package lacks is as none.
  const auto present = [&package](const open_xml::Relationship* r) {
    return r != nullptr && r->target && package.Locate(*r->target);
  };
  if (const auto* styles = FindRelationship(*relationships, "styles"); present(styles)) {
    StylesReader reader;
    workbook.styles = CopiedPart(reading, *styles->target, reader);
    if (!workbook.styles)
      return false;
    cell_formats = reader.cell_formats;
  }
  if (const auto* theme = FindRelationship(*relationships, "theme"); present(theme)) {
    AnyPartReader reader;
    workbook.theme = CopiedPart(reading, *theme->target, reader);
    if (!workbook.theme)
      return false;
  }
  std::optional<SharedStringsReader> shared;
  if (const auto* strings = FindRelationship(*relationships, "sharedStrings");
      strings && strings->target) {
    shared.emplace();
    if (!ParsePart(reading, *strings->target, kXlsxSheetPartCap, *shared))
      return false;
  }

  // A workbook keeps at least one visible sheet: one that has none shows its first.
  if (std::none_of(workbook_reader.sheets.begin(), workbook_reader.sheets.end(),
                   [](const SheetEntry& entry) { return entry.state.empty(); })) {
    workbook_reader.sheets.front().state.clear();
  }
  std::set<Package::Item> parts_read;
  std::vector<SheetDrawing> drawings;
  Collector collector(workbook);
  CellSink& sink = reading.sink != nullptr ? *reading.sink : collector;
  for (const SheetEntry& entry : workbook_reader.sheets) {
    const auto relationship = std::find_if(
        relationships->begin(), relationships->end(),
        [&entry](const open_xml::Relationship& r) { return r.id == entry.relationship; });
    if (relationship == relationships->end() || !relationship->target)
      return false;
    XlsxSheet& sheet = workbook.sheets.emplace_back();
    sheet.name = entry.name;
    sheet.state = entry.state;
    if (!sink.BeginSheet(workbook.sheets.size() - 1))
      return false;
    if (IsType(relationship->type, "chartsheet") || IsType(relationship->type, "dialogsheet") ||
        relationship->type == kMacroSheetType) {
      // An empty worksheet of the same name keeps the sheets' order.
      if (!sink.EndSheet())
        return false;
      continue;
    }
    if (!IsType(relationship->type, "worksheet"))
      return false;
    const std::optional<Package::Item> item = package.Locate(*relationship->target);
    if (item && !parts_read.insert(*item).second)
      return false;  // two sheets on one part
    SheetReader reader(shared ? &*shared : nullptr, cell_formats, reading.limits, sheet, sink);
    if (!ParsePart(reading, *relationship->target, kXlsxSheetPartCap, reader) || !sink.EndSheet())
      return false;
    if (!reader.drawing.empty() && !workbook.strict)
      drawings.push_back(
          {workbook.sheets.size() - 1, *relationship->target, std::move(reader.drawing)});
  }
  if (reading.sink != nullptr)
    return true;  // a pass over the cells needs no pictures
  // Pictures last, so that their images never take the budget from a sheet.
  std::size_t pictures = 0;
  for (const SheetDrawing& drawing : drawings) {
    if (!ReadPictures(reading, drawing, pictures))
      return false;
  }
  return true;
}

XlsxRead ReadPackage(open_xml::PackageStatus status, std::shared_ptr<XlsxSource> source,
                     const std::stop_token& stop) {
  if (status == open_xml::PackageStatus::kOleFile)
    return {.outcome = Outcome::kPasswordOrOldFormat};
  if (!source->package)
    return {.outcome = stop.stop_requested() ? Outcome::kStopped : Outcome::kWordReadError};
  Reading reading{.package = *source->package, .stop = stop};
  reading.result.outcome = Outcome::kWordReadError;
  reading.result.value.source = std::move(source);
  const bool read = ReadWorkbook(reading);
  if (stop.stop_requested())
    return {.outcome = Outcome::kStopped};
  if (!read) {
    if (reading.limits.too_much_text)
      reading.result.outcome = Outcome::kTooManyCharacters;
    reading.result.value = {};
    return std::move(reading.result);
  }
  reading.result.outcome = Outcome::kDone;
  XlsxSource& read_from = *reading.result.value.source;
  read_from.read_bytes = kXlsxBudget - read_from.package->Budget();
  return std::move(reading.result);
}

}  // namespace

bool PassOverCells(const XlsxWorkbook& workbook, CellSink& sink, const std::stop_token& stop) {
  if (!workbook.source || !workbook.source->package)
    return false;
  Package& package = *workbook.source->package;
  // The pass inflates no more than the read did: it reads the same parts, pictures aside.
  package.Refund(std::min(workbook.source->read_bytes, kXlsxBudget - package.Budget()));
  Reading reading{.package = package, .stop = stop, .sink = &sink};
  return ReadWorkbook(reading) && !stop.stop_requested() &&
         reading.result.value.sheets.size() == workbook.sheets.size();
}

}  // namespace xlsx

XlsxRead ReadXlsx(const std::filesystem::path& path, const std::stop_token& stop) {
  try {
    auto source = std::make_shared<XlsxSource>();
    open_xml::OpenedPackage opened = open_xml::Package::Open(path, kXlsxBudget);
    source->package = std::move(opened.package);
    return xlsx::ReadPackage(opened.status, std::move(source), stop);
  } catch (...) {
    return {.outcome = Outcome::kWordReadError};
  }
}

XlsxRead ReadXlsxFromBytes(std::string_view bytes, const std::stop_token& stop) {
  try {
    // The package reads a copy the workbook keeps, so that it can be written once `bytes`
    // are gone.
    auto source = std::make_shared<XlsxSource>();
    source->bytes.assign(bytes.begin(), bytes.end());
    open_xml::OpenedPackage opened = open_xml::Package::OpenBytes(source->bytes, kXlsxBudget);
    source->package = std::move(opened.package);
    return xlsx::ReadPackage(opened.status, std::move(source), stop);
  } catch (...) {
    return {.outcome = Outcome::kWordReadError};
  }
}

}  // namespace qevra::formats
