// formats/xlsx_sheet_reader.cc
//
// Rows and cells go to the sink as the sheet gives them, in an order that must be strictly
// increasing: a read keeps only the texts, the writer's pass writes each cell as it comes;
// no count, dimension or range that the file claims is ever used to reserve memory.
#include "formats/xlsx_sheet_reader.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <map>
#include <set>

#include "formats/xlsx_kept.h"

namespace qevra::formats::xlsx {
namespace {

// The array and data-table ranges that are open at the current row, none overlapping
// another in columns: a cell inside one (but its anchor) holds a result, not a text.
class FormulaRanges {
 public:
  // Adds `range`, anchored at (row, column); false when it is not anchored at its
  // top-left cell or overlaps an open range.
  bool Add(const Range& range, std::uint32_t row, std::uint32_t column) {
    // Array and data-table formulas name their own range, so the range must begin at the formula's
    // cell. For example, an array formula in B2 with ref B2:C4 is accepted, but one with ref A1:C4
    // is refused.
    if (range.top != row || range.left != column)
      return false;
    // The map is keyed by left column and open ranges never share a column. So only the range just
    // before `it` can reach into this one from the left, and only ranges whose left column lies
    // within this range can start inside it.
    auto it = open_.lower_bound(range.left);
    if (it != open_.begin()) {
      auto before = std::prev(it);
      // Rows only increase, so a range whose bottom row is above the current row is over and can
      // be dropped here.
      if (before->second.bottom < row)
        open_.erase(before);
      else if (before->second.right >= range.left)
        return false;
    }
    // Any range starting within this range's columns overlaps it if still open; if it has ended,
    // it is erased.
    while (it != open_.end() && it->first <= range.right) {
      if (it->second.bottom >= row)
        return false;
      it = open_.erase(it);
    }
    // Every entry keyed at range.left was erased or refused by the loop above, so this insert
    // always takes effect.
    open_.emplace(range.left, range);
    return true;
  }

  // True when (row, column) lies in an open range but is not its anchor. Example: with B2:C4 open,
  // B3 and C2 are covered and B2 is not; at row 5 the range is found to have ended and is erased.
  bool Covers(std::uint32_t row, std::uint32_t column) {
    // The only candidate is the last range whose left column is at or before `column`, since
    // ranges never overlap in columns.
    auto it = open_.upper_bound(column);
    if (it == open_.begin())
      return false;
    --it;
    // Rows arrive in increasing order, so a range ended before this row stays ended and is erased.
    if (it->second.bottom < row) {
      open_.erase(it);
      return false;
    }
    return it->second.right >= column && !(it->second.top == row && it->second.left == column);
  }

 private:
  std::map<std::uint32_t, Range> open_;  // by left column
};

// Reads one worksheet part. Rows and cells go straight to the sink; columns, merges, the format
// and the carried elements go into the sheet.
class SheetCells final : public SheetReader {
 public:
  SheetCells(const SharedStringsReader* shared, std::size_t cell_formats, Limits& limits,
             XlsxSheet& sheet, CellSink& sink)
      : shared_(shared), cell_formats_(cell_formats), limits_(limits), sheet_(sheet), sink_(sink) {}

  // Depth 2 is the worksheet's children, 3 a row (or a col or mergeCell), 4 a cell, 5 a cell's v,
  // f or is, and deeper levels lie inside an inline string.
  bool Start(const XmlName& element, const XmlAttributes& attributes) override {
    const int depth = ++depth_;
    if (depth == 1)
      return IsMain(element.uri) && element.local == "worksheet";
    // Everything inside a carried element goes to its reader until that element ends, whatever its
    // namespace.
    if (in_kept_) {
      kept_.Start(element, attributes);
      return true;
    }
    if (depth == 2 && skip_depth_ == 0 && IsMain(element.uri) &&
        kept_.Begin(element.local, attributes)) {
      in_kept_ = true;
      return true;
    }
    // The subtree of an element outside the main namespace is ignored. It is marked by the depth
    // of its top element, so nested elements do not end the skip early.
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
        // Only an id in the transitional relationships namespace is taken. Pictures are read only
        // for workbooks that are not strict.
        drawing = std::string(
            attributes
                .Find("id", [](std::string_view uri) { return uri == kTransitional.relationships; })
                .value_or(""));
      }
      // This is set at each child of the worksheet, so rows count only inside sheetData.
      in_data_ = local == "sheetData";
      return true;
    }
    // A col or mergeCell is accepted at depth 3 under any child, so inside sheetData too.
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
    // Inside an inline string the item tracks depth relative to the is element, and text is
    // captured only where the item says it is text.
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
    // depth_ is already one lower when Ended runs, so adding 1 gives the depth of the element that
    // is ending.
    const int depth = depth_ + 1;
    if (in_kept_) {
      // End is false until the carried element itself ends, rather than one of its children.
      if (!kept_.End())
        return true;
      in_kept_ = false;
      std::optional<XlsxElement> kept = kept_.Take();
      // An element with nothing worth carrying, or a duplicate that AddKept refuses, is dropped
      // and the read goes on. One that is kept charges its element count to the limits, and a
      // refusal there ends the parse.
      return !kept || !AddKept(sheet_.kept, std::move(*kept)) || limits_.Store(kept_.elements());
    }
    if (skip_depth_ != 0) {
      if (depth == skip_depth_)
        skip_depth_ = 0;
      return true;
    }
    // Leaving any child of the worksheet closes sheetData, so a later row is not read as a cell
    // row.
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
    // The captured text is taken only when the item is in text, so text captured for one item does
    // not leak into the next.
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
      // With no styles part, cell_formats_ is 0 and every style index is dropped.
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
    // A malformed col, or one out of range, is ignored, whereas a bad mergeCell fails the whole
    // sheet.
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
    // A row without r follows the last one, so after row 5 it becomes row 6. A row with r must be
    // strictly greater than the last and at most kMaxRow.
    std::uint64_t row = last_row_ + 1;
    if (const auto r = attributes.Find("r")) {
      if (!IsDigits(*r, 7))
        return false;
      row = DigitsValue(*r);
    }
    if (row <= last_row_ || row > kMaxRow)
      return false;
    last_row_ = static_cast<std::uint32_t>(row);
    // Columns restart in each row, so the first cell may be in column 1.
    last_column_ = 0;
    in_row_ = true;
    return sink_.Row(last_row_, Carried(attributes, kRowAttributes));
  }

  bool StartCell(const XmlAttributes& attributes) {
    // A cell is refused unless a row has started.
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
      // A reference naming another row than the current one fails the sheet.
      if (!position || position->first != last_row_)
        return false;
      column = position->second;
    }
    if (column <= last_column_ || column > kMaxColumn)
      return false;
    last_column_ = column;
    cell_ = {.row = last_row_, .column = column};
    text_.clear();
    // An invalid style index is dropped silently, which leaves the cell unstyled rather than
    // failing it.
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
      // This clears what an earlier inline string left in the item.
      item_.Take();
    } else {
      // An unknown child of a cell, such as extLst, is skipped along with everything under it.
      skip_depth_ = depth_;
    }
    return true;
  }

  // This sees only the carried formula attributes, so it returns empty for an attribute that is
  // absent or was not carried.
  std::string_view FormulaAttribute(std::string_view name) const {
    for (const XlsxAttribute& a : formula_attributes_) {
      if (a.name == name)
        return a.value;
    }
    return {};
  }

  bool AddText(std::u16string text) {
    // The count runs across all sheets, because limits_ is shared through the whole read. The flag
    // makes the read report kTooManyCharacters.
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
    // Empty values are refused, and dates get the longer length cap.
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
    // Number is the default type, so it is stored as no type.
    cell_.type = type == "n" ? "" : std::string(type);
    cell_.value = cell_value_;
    return true;
  }

  bool EndFormula() {
    const std::string_view kind = FormulaAttribute("t");
    const std::string_view group = FormulaAttribute("si");
    // A shared group whose anchor was frozen freezes every later cell of that group, even when a
    // follower's own formula text has no bracket.
    const bool frozen = HasBracketOutsideLiterals(cell_formula_) ||
                        (kind == "shared" && frozen_groups_.contains(std::string(group)));
    if (frozen) {
      // It names what the new workbook drops: kept as its last result.
      if (kind == "shared" && !group.empty())
        frozen_groups_.insert(std::string(group));
      // A frozen formula keeps its last result instead of the formula. A text result becomes a
      // text cell, and a cell without any result stays empty.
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
    // Only an array or data-table anchor with a ref opens a range. A later str cell inside it
    // holds that formula's result.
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

  // This decides the cell's kind from its type and what it held, then hands it to the sink. Any
  // malformed value fails the whole sheet.
  bool EndCell() {
    in_cell_ = in_value_ = in_formula_ = in_inline_ = false;
    // An empty value (<v/>, as openpyxl writes one in every formula cell) is no value.
    has_value_ = has_value_ && !cell_value_.empty();
    bool ok = true;
    if (has_formula_) {
      ok = EndFormula();
    } else if (cell_type_ == "s") {
      if (has_value_) {
        // Example: with starts {0, 3} and texts "abcde", index 1 gives [3, 5), which is "de". The
        // last index ends at the buffer's end.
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
      // An inline string is a text cell even when its text is empty.
      ok = AddText(item_.Take());
    } else if (cell_type_ == "str") {
      // A str cell with no formula of its own inside an open array or data-table range holds a
      // computed result, so it is not carried as text.
      if (has_value_ && !ranges_.Covers(cell_.row, cell_.column))
        ok = AddTextFromValue();
    } else if (cell_type_ == "n" || cell_type_ == "b" || cell_type_ == "e" || cell_type_ == "d") {
      if (has_value_) {
        cell_.kind = XlsxCellKind::kValue;
        ok = SetValue(cell_type_);
      }
    } else {
      // An unknown cell type fails the sheet.
      return false;
    }
    if (!ok)
      return false;
    // A cell with no content and no style is not sent to the sink.
    if (cell_.kind == XlsxCellKind::kEmpty && cell_.style.empty())
      return true;  // nothing to carry
    return sink_.Cell(cell_, std::move(text_));
  }

  const SharedStringsReader* shared_;
  std::size_t cell_formats_;
  Limits& limits_;
  XlsxSheet& sheet_;
  CellSink& sink_;

  // This is the depth of the element whose subtree is being skipped, or 0 when nothing is skipped.
  int skip_depth_ = 0;
  bool in_kept_ = false;
  KeptReader kept_;
  bool in_data_ = false;
  bool in_row_ = false;
  // This stays 0 until the first row. Rows and then columns must strictly increase from these
  // values.
  std::uint32_t last_row_ = 0;
  std::uint32_t last_column_ = 0;
  FormulaRanges ranges_;
  // These are the si values of shared formula groups whose anchor was frozen.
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

}  // namespace

// The sheet reader and its sink hold references to `limits`, `sheet` and `sink`. All three must
// outlive the parse.
std::unique_ptr<SheetReader> SheetReader::Make(const SharedStringsReader* shared,
                                               std::size_t cell_formats, Limits& limits,
                                               XlsxSheet& sheet, CellSink& sink) {
  return std::make_unique<SheetCells>(shared, cell_formats, limits, sheet, sink);
}

}  // namespace qevra::formats::xlsx
