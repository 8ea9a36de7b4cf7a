// formats/xlsx_kept.cc
//
// The lists of carried elements and attributes, and the rules that drop a conditional
// format or a validation that may hold text.
#include "formats/xlsx_kept.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <iterator>
#include <utility>

namespace qevra::formats::xlsx {

// A carried element: where it may stand ("" for a child of the worksheet), its name, the
// attributes it keeps, and whether it keeps its content (a number: the bound of a rule or
// of a validation; anything else drops the element).
struct KeptName {
  // Empty for an element that stands directly under the worksheet; FindKept matches on this
  // together with name, so the same name can carry different rules under different parents.
  std::string_view parent;
  std::string_view name;
  std::initializer_list<std::string_view> attributes;
  // KeptReader::Text collects character data only for entries marked with this flag, and
  // KeptReader::End checks that data with IsNumber.
  bool number = false;
};

namespace {

using open_xml::XmlAttributes;
using open_xml::XmlName;

// Any element not listed here under its parent is skipped together with its whole subtree by
// KeptReader::Start. Some names, such as cfvo and color, appear under more than one parent, each
// with its own entry.
const KeptName kKeptNames[] = {
    {"", "sheetPr", {"filterMode"}},
    {"sheetPr", "tabColor", {"rgb", "theme", "tint", "indexed", "auto"}},
    {"sheetPr", "outlinePr", {"summaryBelow", "summaryRight", "applyStyles", "showOutlineSymbols"}},
    {"sheetPr", "pageSetUpPr", {"fitToPage", "autoPageBreaks"}},
    {"", "sheetViews", {}},
    {"sheetViews",
     "sheetView",
     {"windowProtection", "showFormulas", "showGridLines", "showRowColHeaders", "showZeros",
      "rightToLeft", "tabSelected", "showRuler", "showOutlineSymbols", "defaultGridColor",
      "showWhiteSpace", "view", "topLeftCell", "colorId", "zoomScale", "zoomScaleNormal",
      "zoomScaleSheetLayoutView", "zoomScalePageLayoutView", "workbookViewId"}},
    {"sheetView", "pane", {"xSplit", "ySplit", "topLeftCell", "activePane", "state"}},
    {"sheetView", "selection", {"pane", "activeCell", "activeCellId", "sqref"}},
    {"", "autoFilter", {"ref"}},
    {"", "conditionalFormatting", {"sqref"}},
    {"conditionalFormatting",
     "cfRule",
     {"type", "dxfId", "priority", "stopIfTrue", "aboveAverage", "percent", "bottom", "operator",
      "rank", "stdDev", "equalAverage"}},
    {"cfRule", "formula", {}, true},
    {"cfRule", "colorScale", {}},
    {"cfRule", "dataBar", {"minLength", "maxLength", "showValue"}},
    {"cfRule", "iconSet", {"iconSet", "showValue", "percent", "reverse"}},
    {"colorScale", "cfvo", {"type", "val", "gte"}},
    {"dataBar", "cfvo", {"type", "val", "gte"}},
    {"iconSet", "cfvo", {"type", "val", "gte"}},
    {"colorScale", "color", {"rgb", "theme", "tint", "indexed", "auto"}},
    {"dataBar", "color", {"rgb", "theme", "tint", "indexed", "auto"}},
    {"", "dataValidations", {"disablePrompts"}},
    {"dataValidations",
     "dataValidation",
     {"type", "errorStyle", "operator", "allowBlank", "showInputMessage", "showErrorMessage",
      "sqref"}},
    {"dataValidation", "formula1", {}, true},
    {"dataValidation", "formula2", {}, true},
    {"",
     "printOptions",
     {"horizontalCentered", "verticalCentered", "headings", "gridLines", "gridLinesSet"}},
    {"", "pageMargins", {"left", "right", "top", "bottom", "header", "footer"}},
    {"",
     "pageSetup",
     {"paperSize", "scale", "firstPageNumber", "fitToWidth", "fitToHeight", "pageOrder",
      "orientation", "usePrinterDefaults", "blackAndWhite", "draft", "cellComments",
      "useFirstPageNumber", "errors", "horizontalDpi", "verticalDpi", "copies"}},
};

// The worksheet's carried children in the order the schema gives them, the first two
// before sheetData; only conditionalFormatting may come more than once.
constexpr std::array<std::string_view, 8> kKeptOrder = {
    "sheetPr",         "sheetViews",   "autoFilter",  "conditionalFormatting",
    "dataValidations", "printOptions", "pageMargins", "pageSetup"};
// IsBeforeSheetData compares OrderOf against this, so it must equal the number of leading
// kKeptOrder entries that precede sheetData.
constexpr std::size_t kKeptBeforeData = 2;  // sheetPr and sheetViews

// A linear scan over the static table. The returned pointer stays valid for the life of the
// program, which lets KeptReader keep it on its names_ stack.
const KeptName* FindKept(std::string_view parent, std::string_view name) {
  for (const KeptName& kept : kKeptNames) {
    if (kept.parent == parent && kept.name == name)
      return &kept;
  }
  return nullptr;
}

// "A1:B2 D4": cell ranges apart by single spaces.
constexpr std::size_t kMaxReferences = 512;
// The whole value is capped at 512 * 8 = 4096 characters before it is split. For "A1:B2 D4", the
// first pass parses "A1:B2" and sets at to 6. The second pass finds no space, so space clamps to 8
// and "D4" is parsed. Then at becomes 9, which ends the loop with a count of 2.
bool IsReferenceList(std::string_view value) {
  if (value.empty() || value.size() > kMaxReferences * 8)
    return false;
  std::size_t count = 0;
  // The loop runs while at <= size so that the token after the last space is still parsed.
  for (std::size_t at = 0; at <= value.size();) {
    const std::size_t space = std::min(value.find(' ', at), value.size());
    if (++count > kMaxReferences || !ParseRange(value.substr(at, space - at)))
      return false;
    at = space + 1;
  }
  return true;
}

// Compares only the direct children's names. Grandchildren are not searched.
bool HasChild(const XlsxElement& element, std::string_view name) {
  return std::any_of(element.children.begin(), element.children.end(),
                     [name](const XlsxElement& child) { return child.name == name; });
}

// Returns an empty view when the attribute is absent. Callers test empty(), so an absent attribute
// and an empty value are treated alike.
std::string_view AttributeOf(const XlsxElement& element, std::string_view name) {
  for (const XlsxAttribute& a : element.attributes) {
    if (a.name == name)
      return a.value;
  }
  return {};
}

// Whether a conditional format's rule holds no text: colour scales, data bars and icon
// sets over numbers, comparisons with numbers, top and average rules.
bool IsTextFreeRule(const XlsxElement& rule) {
  // The cfvo scan runs before the type is examined. Any cfvo whose val is present but not a number
  // rejects the rule, whatever its type.
  const std::string_view type = AttributeOf(rule, "type");
  for (const XlsxElement& child : rule.children) {
    for (const XlsxElement& cfvo : child.children) {
      const std::string_view val = AttributeOf(cfvo, "val");
      if (cfvo.name == "cfvo" && !val.empty() && !IsNumber(val))
        return false;
    }
  }
  // The rule must also hold a child of the same name; for example, type="dataBar" needs a dataBar
  // child.
  if (type == "colorScale" || type == "dataBar" || type == "iconSet")
    return HasChild(rule, type);
  // A cellIs formula that was not a number already had its rule dropped in KeptReader::End. Here a
  // formula must be present and the operator must be one of the eight listed.
  if (type == "cellIs") {
    constexpr std::array<std::string_view, 8> kOperators = {
        "lessThan",           "lessThanOrEqual", "equal",   "notEqual",
        "greaterThanOrEqual", "greaterThan",     "between", "notBetween"};
    return std::find(kOperators.begin(), kOperators.end(), AttributeOf(rule, "operator")) !=
               kOperators.end() &&
           HasChild(rule, "formula");
  }
  // Any other type is rejected, including top10 or aboveAverage rules that still hold children.
  return (type == "top10" || type == "aboveAverage") && rule.children.empty();
}

// Drops what may hold text from a carried element; false when nothing worth carrying is
// left of it.
bool PruneKept(XlsxElement& element) {
  // Each rule failing IsTextFreeRule is erased. The block survives only with an sqref and at least
  // one rule left.
  if (element.name == "conditionalFormatting") {
    std::erase_if(element.children, [](const XlsxElement& rule) { return !IsTextFreeRule(rule); });
    return !AttributeOf(element, "sqref").empty() && !element.children.empty();
  }
  // Only the numeric, date and length validation types are kept. A validation also needs an sqref
  // and a formula1; formula2 is optional.
  if (element.name == "dataValidations") {
    std::erase_if(element.children, [](const XlsxElement& validation) {
      constexpr std::array<std::string_view, 5> kTypes = {"whole", "decimal", "date", "time",
                                                          "textLength"};
      return std::find(kTypes.begin(), kTypes.end(), AttributeOf(validation, "type")) ==
                 kTypes.end() ||
             AttributeOf(validation, "sqref").empty() || !HasChild(validation, "formula1");
    });
    return !element.children.empty();
  }
  // A filter with no carried ref is dropped, even if it had children.
  if (element.name == "autoFilter")
    return !AttributeOf(element, "ref").empty();
  // Anything else survives with at least one attribute or child. For example, a sheetViews whose
  // sheetView children were all skipped is dropped.
  return !element.attributes.empty() || !element.children.empty();
}

// Attributes in any namespace, or not listed for this element, are ignored. A listed value failing
// its check is left out alone, without dropping the element.
XlsxAttributes CarriedAttributes(const KeptName& kept, const XmlAttributes& attributes) {
  XlsxAttributes out;
  attributes.ForEach([&](const XmlName& name, std::string_view value) {
    if (!name.uri.empty() || std::find(kept.attributes.begin(), kept.attributes.end(),
                                       name.local) == kept.attributes.end()) {
      return;
    }
    // sqref and ref must be space-separated cell ranges; every other listed attribute goes through
    // IsPlainValue.
    const bool references = name.local == "sqref" || name.local == "ref";
    if (references ? IsReferenceList(value) : IsPlainValue(value))
      out.push_back({std::string(name.local), std::string(value)});
  });
  return out;
}

// A name not in kKeptOrder gets kKeptOrder.size(), which is 8, so it sorts after every known name.
std::size_t OrderOf(std::string_view name) {
  return static_cast<std::size_t>(std::find(kKeptOrder.begin(), kKeptOrder.end(), name) -
                                  kKeptOrder.begin());
}

}  // namespace

// Only worksheet-level names from the table start a capture. The call resets every stack and
// counter, so one reader can capture element after element.
bool KeptReader::Begin(std::string_view local, const XmlAttributes& attributes) {
  const KeptName* kept = FindKept("", local);
  if (kept == nullptr)
    return false;
  top_ = {.name = std::string(local), .attributes = CarriedAttributes(*kept, attributes)};
  open_ = {&top_};
  names_ = {kept};
  skip_ = 0;
  elements_ = 1;
  return true;
}

// Once skip_ is non-zero, every descendant is skipped as well. skip_ counts the skipped depth so
// that End can match the closes.
void KeptReader::Start(const XmlName& element, const XmlAttributes& attributes) {
  const auto* parent = names_.back();
  const KeptName* kept =
      skip_ == 0 && IsMain(element.uri) ? FindKept(parent->name, element.local) : nullptr;
  if (kept == nullptr || ++elements_ > kMaxKeptElements) {
    ++skip_;  // not carried: left out whole
    return;
  }
  // Only the innermost open element's children vector grows. The ancestors held in open_ therefore
  // stay where they are.
  XlsxElement& child = open_.back()->children.emplace_back();
  child.name = std::string(element.local);
  child.attributes = CarriedAttributes(*kept, attributes);
  open_.push_back(&child);
  names_.push_back(kept);
}

// Text may arrive in several pieces, which are appended to each other.
void KeptReader::Text(std::string_view utf8) {
  if (skip_ != 0 || !names_.back()->number)
    return;
  std::string& text = open_.back()->text;
  if (text.size() + utf8.size() > kMaxValueLength)
    text.assign(kMaxValueLength + 1, '-');  // no number
  else
    text.append(utf8.begin(), utf8.end());
}

// Returns true only when the close belongs to the top element passed to Begin.
bool KeptReader::End() {
  if (skip_ != 0) {
    --skip_;
    return false;
  }
  // A bound that is a formula or a text drops the rule or validation it bounds.
  if (names_.back()->number && !IsNumber(open_.back()->text) && open_.size() > 2)
    open_[open_.size() - 2]->name.clear();
  const bool dropped = open_.back()->name.empty();
  open_.pop_back();
  names_.pop_back();
  // The element just closed is always the last child of its parent, so pop_back removes exactly
  // that element. For example, a cfRule whose formula was "A1" is removed from its
  // conditionalFormatting here.
  if (dropped && !open_.empty())
    open_.back()->children.pop_back();
  return open_.empty();
}

// Exceeding the element limit discards the whole capture. top_ is moved out on success, so Begin
// must be called before the next use.
std::optional<XlsxElement> KeptReader::Take() {
  if (elements_ > kMaxKeptElements || !PruneKept(top_))
    return std::nullopt;
  return std::move(top_);
}

bool AddKept(std::vector<XlsxElement>& kept, XlsxElement element) {
  // `kept` is in the worksheet's order: the element goes after those of its place.
  const std::size_t order = OrderOf(element.name);
  // upper_bound places the element after any others with the same order. For example, inserting
  // autoFilter (order 2) into [sheetPr, pageMargins] puts it before pageMargins (order 6).
  const auto at =
      std::upper_bound(kept.begin(), kept.end(), order,
                       [](std::size_t o, const XlsxElement& e) { return o < OrderOf(e.name); });
  // An equal name just before the insertion point means the worksheet already holds that element.
  // A second pageMargins is therefore refused, while repeated conditionalFormatting blocks are all
  // kept.
  if (at != kept.begin() && std::prev(at)->name == element.name &&
      element.name != "conditionalFormatting") {
    return false;  // the worksheet holds one
  }
  kept.insert(at, std::move(element));
  return true;
}

// True for sheetPr and sheetViews.
bool IsBeforeSheetData(const XlsxElement& element) {
  return OrderOf(element.name) < kKeptBeforeData;
}

// Names, attribute values and text are written exactly as stored, with no escaping here. Text
// comes before children; only bounds carry text, and they have no carried children.
void AppendKept(const XlsxElement& element, std::string& out) {
  out += '<';
  out += element.name;
  for (const XlsxAttribute& a : element.attributes) {
    out += ' ';
    out += a.name;
    out += "=\"";
    out += a.value;
    out += '"';
  }
  // An element with neither text nor children is written in self-closing form.
  if (element.children.empty() && element.text.empty()) {
    out += "/>";
    return;
  }
  out += '>';
  out += element.text;
  for (const XlsxElement& child : element.children)
    AppendKept(child, out);
  out += "</";
  out += element.name;
  out += '>';
}

}  // namespace qevra::formats::xlsx
