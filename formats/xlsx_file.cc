// formats/xlsx_file.cc
//
// The reader follows the relationships from the package to the workbook, and from the
// workbook to its sheets, shared strings, styles and theme; it never assumes xl/. Each
// part is parsed by open_xml_package within its own cap and the workbook's budget. Cells
// are kept sparsely, in the order the sheet gives them, which must be strictly increasing;
// no count, dimension or range that the file claims is ever used to reserve memory.
//
// The writer builds every part as text, except the styles and theme parts, which are
// copied as they were read (they parsed, and nothing in them is text of a cell).

#include "formats/xlsx_file.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <map>
#include <set>
#include <utility>

#include "formats/open_xml_package.h"
#include "formats/text_codecs.h"

namespace qevra::formats {
namespace {

using open_xml::Package;
using open_xml::XmlAttributes;
using open_xml::XmlName;

// The grid's bounds: ParseCellRef, StartRow and AddColumn reject anything past them. The last
// column, 16384, is "XFD": 24·676 + 6·26 + 4.
constexpr std::uint32_t kMaxRow = 1'048'576;
constexpr std::uint32_t kMaxColumn = 16'384;
// AddSheet compares this with the UTF-16 length, so a character outside the Basic Multilingual
// Plane counts as two units.
constexpr std::size_t kMaxNameLength = 31;  // of a sheet, in UTF-16 code units
// Bounds both the attribute values that Carried keeps (through IsPlainValue) and the stored cell
// values that IsValue accepts.
constexpr std::size_t kMaxValueLength = 32;
// WorkbookReader::Ended skips a defined name once this many are kept, and the read still succeeds.
constexpr std::size_t kMaxDefinedNames = 4'096;  // carried; any more are dropped

// Markup of one part: an an_ workbook holds about three elements and three attributes a
// cell, and the cells of a workbook are capped far below these.
constexpr open_xml::MarkupCaps kPartMarkup = {
    .elements = 4'000'000, .attributes = 4'000'000, .attributes_per_element = 1'000};

// The two flavours: the namespaces of the main markup and of relationship ids, and the
// start of the relationship types.
struct Flavour {
  // Namespace of the workbook, sheet and styles elements. IsMain accepts either flavour's value.
  std::string_view main;
  // Namespace of r:id attributes. The writer also declares it as xmlns:r on the parts it builds.
  std::string_view relationships;
  // Prefix of relationship types. IsType appends a short name such as "worksheet" to it, and
  // BuildPackage does the same when writing.
  std::string_view types;
};
// The writer uses this when the workbook read was not Strict.
constexpr Flavour kTransitional = {
    .main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main",
    .relationships = "http://schemas.openxmlformats.org/officeDocument/2006/relationships",
    .types = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"};
// Chosen for writing when the workbook element was in this namespace, so that the written parts
// keep the flavour that was read.
constexpr Flavour kStrict = {
    .main = "http://purl.oclc.org/ooxml/spreadsheetml/main",
    .relationships = "http://purl.oclc.org/ooxml/officeDocument/relationships",
    .types = "http://purl.oclc.org/ooxml/officeDocument/relationships/"};
// This type lies under neither flavour's prefix, so ReadWorkbook compares it whole instead of
// through IsType.
constexpr std::string_view kMacroSheetType =
    "http://schemas.microsoft.com/office/2006/relationships/xlMacrosheet";

// Each reader checks elements with this, so a part in either flavour is read the same way.
bool IsMain(std::string_view uri) {
  return uri == kTransitional.main || uri == kStrict.main;
}

// The size test together with starts_with and ends_with means the type equals prefix + name
// exactly, without building that string. For example, name "worksheet" matches
// ".../relationships/worksheet" but not ".../relationships/xworksheet", whose length differs.
bool IsType(std::string_view type, std::string_view name) {
  for (const Flavour* flavour : {&kTransitional, &kStrict}) {
    if (type.size() == flavour->types.size() + name.size() && type.starts_with(flavour->types) &&
        type.ends_with(name)) {
      return true;
    }
  }
  return false;
}

// `most` bounds the length so that DigitsValue cannot overflow: callers pass 5, 7 or 10, and ten
// decimal digits fit well within 64 bits. An empty text is never digits.
bool IsDigits(std::string_view text, std::size_t most) {
  return !text.empty() && text.size() <= most &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Does no checking of its own. Callers pass only text that IsDigits has accepted, so every
// character is '0'..'9' and the length is bounded.
std::uint64_t DigitsValue(std::string_view digits) {
  std::uint64_t value = 0;
  for (const char c : digits)
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  return value;
}

// An attribute value the writer may carry: short, of letters, digits and ".+-:$" (a
// number, a flag, a cell reference or range).
bool IsPlainValue(std::string_view value) {
  // None of the allowed characters needs escaping, so AppendAttributes writes these values
  // unchanged. A value longer than kMaxValueLength is dropped rather than cut short.
  return !value.empty() && value.size() <= kMaxValueLength &&
         std::all_of(value.begin(), value.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                  c == '.' || c == '+' || c == '-' || c == ':' || c == '$';
         });
}

// -?(\d+(\.\d*)?|\.\d+)([eE][-+]?\d+)?
bool IsNumber(std::string_view text) {
  // Walks the text once, with `i` shared by the digits lambda, which consumes a run of digits and
  // returns its length.
  std::size_t i = 0;
  const auto digits = [&] {
    const std::size_t from = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
      ++i;
    return i - from;
  };
  if (i < text.size() && text[i] == '-')
    ++i;
  // The mantissa counts digits on both sides of the point. "1." and ".5" pass; ".", "-" and ""
  // give zero and fail.
  std::size_t mantissa = digits();
  if (i < text.size() && text[i] == '.') {
    ++i;
    mantissa += digits();
  }
  if (mantissa == 0)
    return false;
  // An exponent marker must be followed by at least one digit, so "1e" and "1e+" fail while "1E-3"
  // passes.
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
      ++i;
    if (digits() == 0)
      return false;
  }
  // Anything left over fails, including a leading '+', spaces and "inf". For example, "-.5e3" is
  // consumed fully and passes.
  return i == text.size();
}

// "B12" as row and column; nothing unless it is [A-Z]{1,3}[1-9][0-9]{0,6} on the grid.
std::optional<std::pair<std::uint32_t, std::uint32_t>> ParseCellRef(std::string_view ref) {
  // Takes at most three capital letters as a bijective base-26 column, where A is 1. A fourth
  // letter stays in `digits` and fails IsDigits. For "B12": column 2, digits "12", so the result
  // is (12, 2), row first.
  std::size_t letters = 0;
  std::uint32_t column = 0;
  while (letters < ref.size() && ref[letters] >= 'A' && ref[letters] <= 'Z' && letters < 3) {
    column = column * 26 + static_cast<std::uint32_t>(ref[letters] - 'A' + 1);
    ++letters;
  }
  const std::string_view digits = ref.substr(letters);
  // A leading '0' is refused, so "A0" and "A01" fail. "XFE" gives 16385, which is over kMaxColumn.
  if (letters == 0 || !IsDigits(digits, 7) || digits[0] == '0' || column > kMaxColumn)
    return std::nullopt;
  const std::uint64_t row = DigitsValue(digits);
  if (row > kMaxRow)
    return std::nullopt;
  return std::pair{static_cast<std::uint32_t>(row), column};
}

struct Range {
  std::uint32_t top = 0, left = 0, bottom = 0, right = 0;
};

// "A1:C3" or "B2"; nothing unless both corners are on the grid and in order.
std::optional<Range> ParseRange(std::string_view ref) {
  // Without a colon, substr(0, npos) is the whole text and `last` repeats `first`. "A1:C3" gives
  // top 1, left 1, bottom 3, right 3. "C3:A1" fails because its corners are out of order.
  const std::size_t colon = ref.find(':');
  const auto first = ParseCellRef(ref.substr(0, colon));
  const auto last = colon == std::string_view::npos ? first : ParseCellRef(ref.substr(colon + 1));
  if (!first || !last || last->first < first->first || last->second < first->second)
    return std::nullopt;
  return Range{first->first, first->second, last->first, last->second};
}

// Inverse of ParseCellRef. Letters are prepended from the lowest digit. Column 28: (27 % 26) gives
// 'B', then c becomes 27 / 26 = 1 and gives 'A', so the reference is "AB28" for row 28.
std::string CellRef(std::uint32_t row, std::uint32_t column) {
  std::string letters;
  for (std::uint32_t c = column; c > 0; c = (c - 1) / 26)
    letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
  return letters + std::to_string(row);
}

// Whether `formula` names something outside the workbook's cells (a table's structured
// reference, another workbook): a "[" outside its string literals.
bool HasBracketOutsideLiterals(std::string_view formula) {
  // Each double quote toggles the literal state. A doubled quote inside a literal toggles twice
  // and so stays inside. `"[x]"&A1` gives false; `Table1[Col]` gives true.
  bool in_literal = false;
  for (const char c : formula) {
    if (c == '"')
      in_literal = !in_literal;
    else if (c == '[' && !in_literal)
      return true;
  }
  return false;
}

// -1 marks a unit that is not a hex digit. DecodeCellText and AppendCellText both test for it.
int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9')
    return c - u'0';
  if (c >= u'a' && c <= u'f')
    return c - u'a' + 10;
  if (c >= u'A' && c <= u'F')
    return c - u'A' + 10;
  return -1;
}

// The text of a t element: its UTF-8 with every _xHHHH_ decoded to the code unit HHHH.
// Nothing when the result holds a lone surrogate.
std::optional<std::u16string> DecodeCellText(std::string_view utf8) {
  // Escapes are matched on UTF-16 code units after conversion, so invalid UTF-8 fails before any
  // escape is looked at.
  std::optional<std::u16string> text = Utf8ToUtf16(utf8);
  if (!text)
    return std::nullopt;
  std::u16string out;
  out.reserve(text->size());
  for (std::size_t i = 0; i < text->size(); ++i) {
    // An escape needs exactly seven units, "_x" + four hex digits + "_", so i + 6 must lie inside
    // the text. "_x000D_" becomes U+000D. When a digit is not hex, the underscore is copied as it
    // is and the scan resumes at the next unit.
    if ((*text)[i] == u'_' && i + 6 < text->size() && (*text)[i + 1] == u'x' &&
        (*text)[i + 6] == u'_') {
      int value = 0;
      bool hex = true;
      for (std::size_t k = 2; k < 6 && hex; ++k) {
        const int digit = HexDigit((*text)[i + k]);
        hex = digit >= 0;
        value = value * 16 + digit;
      }
      if (hex) {
        out += static_cast<char16_t>(value);
        // Together with the loop's ++i, this skips the whole seven-unit escape. "_x005F_" decodes
        // to '_', which undoes AppendCellText's guard for a literal escape.
        i += 6;
        continue;
      }
    }
    out += (*text)[i];
  }
  // Runs after decoding because an escape such as "_xD800_" can itself produce a surrogate. A high
  // surrogate followed by a low one passes as a pair; any other surrogate makes the whole text
  // fail.
  for (std::size_t i = 0; i < out.size(); ++i) {
    const char16_t c = out[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < out.size() && out[i + 1] >= 0xDC00 &&
        out[i + 1] <= 0xDFFF) {
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      return std::nullopt;
    }
  }
  return out;
}

// What the readers of a workbook's sheets share: the cells stored and the text taken so far.
struct Limits {
  // One Limits lives in Reading and is shared by every SheetReader of the workbook. It counts the
  // columns, merges, attributed rows and cells that are kept.
  std::size_t stored_cells = 0;
  std::size_t text_units = 0;
  bool too_much_text = false;

  // Adds first, then compares, so the item that would pass kMaxXlsxStoredCells is refused, and the
  // caller's false stops the parse.
  bool Store(std::size_t count = 1) {
    stored_cells += count;
    return stored_cells <= kMaxXlsxStoredCells;
  }
};

// Base of the part readers. Subclasses increment depth_ in Start. End decrements it before calling
// Ended, so inside Ended the closing element's own depth is depth_ + 1.
class PartReader : public open_xml::XmlHandler {
 public:
  bool End(const XmlName& element) override {
    --depth_;
    return Ended(element);
  }
  // Text outside a capture is ignored. A capture past kMaxXlsxSharedTextBytes stops the parse, and
  // too_much_text_ lets ParsePart report kTooMuchText rather than kUnreadable.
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
  // Protected and non-virtual: a reader is destroyed only as its own derived type.
  ~PartReader() = default;
  virtual bool Ended(const XmlName& element) = 0;

  // Starts keeping the text of the current element.
  void Capture() {
    // Clearing here keeps text from an earlier capture out of this one.
    capturing_ = true;
    captured_.clear();
  }
  std::string TakeCaptured() {
    // Ends the capture, so later text is no longer kept until Capture is called again.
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
  // The sheet's name as the workbook gives it, in UTF-8. AddSheet has checked its length, its
  // characters and its uniqueness.
  std::string name;
  // Empty for a visible sheet. Otherwise "hidden" or "veryHidden".
  std::string state;
  // The r:id that ReadWorkbook looks up among the workbook's relationships to find the sheet's
  // part.
  std::string relationship;
};

class WorkbookReader final : public PartReader {
 public:
  // A root that is not a workbook in either flavour returns false, which fails the parse. `strict`
  // records the root's flavour so that BuildPackage writes the same one.
  bool Start(const XmlName& element, const XmlAttributes& attributes) override {
    const int depth = ++depth_;
    if (depth == 1) {
      strict = element.uri == kStrict.main;
      return IsMain(element.uri) && element.local == "workbook";
    }
    if (!IsMain(element.uri))
      return true;
    // Only "1" or "true" turns date1904 on. A missing attribute or any other value leaves it off.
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
  // A name is dropped quietly, without failing the read, if it lacks a name attribute, is longer
  // than kMaxXlsxFormula, has a '[' outside its string literals, or comes after kMaxDefinedNames
  // others.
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

  // Any false here fails the workbook. The checks are: a sheet count below kMaxXlsxSheets, a name
  // and an r:id, a name of 1 to 31 UTF-16 units with none of []:*?/\, uniqueness regardless of
  // case, and a state of "visible", "hidden" or "veryHidden".
  bool AddSheet(const XmlAttributes& attributes) {
    if (sheets.size() >= kMaxXlsxSheets)
      return false;
    const auto name = attributes.Find("name");
    const auto state = attributes.Find("state").value_or("visible");
    // The relationship id is looked up in either flavour's relationships namespace.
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
    // Folds only ASCII letters: "Sheet1" and "SHEET1" clash, but non-ASCII letters are compared as
    // they are.
    const auto folded = [](std::string_view text) {
      std::string lower(text);
      std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
      });
      return lower;
    };
    if (!seen_names_.insert(folded(*name)).second)
      return false;
    if (state != "visible" && state != "hidden" && state != "veryHidden")
      return false;
    // A visible sheet is stored with an empty state. The writer then omits the state attribute,
    // and ReadWorkbook tests visibility by emptiness.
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
    // While a skipped element is open, nothing inside it is read, not even a t.
    if (skip_depth_ != 0)
      return;
    // skip_depth_ remembers the depth of the rPh, phoneticPr or rPr that opened, and End clears it
    // when that same depth closes. A t counts only at depth 1 (si/t) or depth 2 (si/r/t).
    if (local == "rPh" || local == "phoneticPr" || local == "rPr") {
      skip_depth_ = depth;
    } else if (local == "t" && (depth == 1 || depth == 2)) {
      in_text_ = true;
    }
  }
  // False when a t's text cannot be decoded.
  bool End(std::string_view local, int depth, std::string captured) {
    // The end of the skipped element itself clears the skip. Ends nested inside it only return.
    if (skip_depth_ != 0) {
      if (depth == skip_depth_)
        skip_depth_ = 0;
      return true;
    }
    if (local == "t" && in_text_) {
      in_text_ = false;
      // Each t is decoded on its own, and the pieces are appended in document order: runs "ab" and
      // "c" give "abc".
      std::optional<std::u16string> text = DecodeCellText(captured);
      if (!text)
        return false;
      text_ += *text;
    }
    return true;
  }
  // False while skipping, so callers neither capture nor pass captured text for a t inside
  // phonetic text.
  bool in_text() const { return in_text_ && skip_depth_ == 0; }
  std::u16string Take() {
    // Resets the parse state so that one object serves every item in turn.
    skip_depth_ = 0;
    in_text_ = false;
    return std::move(text_);
  }

 private:
  int skip_depth_ = 0;
  bool in_text_ = false;
  std::u16string text_;
};

// Every item's text is joined into `texts`, and starts[i] is where item i begins. Item i ends at
// starts[i+1], or for the last item at texts.size(). Items "ab", "" and "c" give texts "abc" and
// starts {0, 2, 2}.
class SharedStringsReader final : public PartReader {
 public:
  bool Start(const XmlName& element, const XmlAttributes&) override {
    const int depth = ++depth_;
    if (depth == 1)
      return IsMain(element.uri) && element.local == "sst";
    // Children of sst other than si, such as extLst, are passed over. An si past
    // kMaxXlsxSharedStrings fails the part.
    if (depth == 2) {
      if (!IsMain(element.uri) || element.local != "si")
        return true;
      if (starts.size() >= kMaxXlsxSharedStrings)
        return false;
      in_item_ = true;
      return true;
    }
    if (in_item_ && IsMain(element.uri)) {
      // The depth is passed relative to si: its child t at depth 3 becomes 1, and r/t at depth 4
      // becomes 2.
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
    // depth_ has already been decremented, so the closing element's own depth is one more.
    const int depth = depth_ + 1;
    if (!in_item_ || !IsMain(element.uri))
      return true;
    if (depth == 2) {
      in_item_ = false;
      // Recorded before the item's text is appended, so it marks where this item begins. An empty
      // item gets a start equal to the next one.
      starts.push_back(texts.size());
      texts += item_.Take();
      // Two bytes per UTF-16 unit, checked after appending. Exceeding the cap stops the parse with
      // too_much_text_ set.
      if (texts.size() * 2 > kMaxXlsxSharedTextBytes) {
        too_much_text_ = true;
        return false;
      }
      return true;
    }
    // Passes captured text only when a t was being captured. TakeCaptured also ends that capture.
    return item_.End(element.local, depth - 2, item_.in_text() ? TakeCaptured() : std::string());
  }

  bool in_item_ = false;
  StringItem item_;
};

// ---------------------------------------------------------------------------
// The styles part: how many cell formats it has (a style index must be below).

class StylesReader final : public PartReader {
 public:
  // Counts each xf directly under cellXfs. The xf of cellStyleXfs are not counted, because only
  // cellXfs sets the flag.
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

  // Cell and row s and column style are kept only when below this count.
  std::size_t cell_formats = 0;

 private:
  bool Ended(const XmlName&) override {
    // depth_ is already decremented, so 1 means a child of styleSheet has just closed. When that
    // child is cellXfs, counting stops.
    if (depth_ == 1)
      in_cell_formats_ = false;
    return true;
  }
  bool in_cell_formats_ = false;
};

// Any well-formed part (the theme): only parsed.
class AnyPartReader final : public PartReader {
 public:
  // Accepts any root and any element. Only the part's well-formedness within the caps decides.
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
    // The map is keyed by left column. Because open ranges never share a column, the entry just
    // before lower_bound is the only earlier range that could reach range.left. Rows only increase
    // while reading, so a range whose bottom is above `row` can never cover again and is erased.
    // For example, with A1:B3 open, C2:D2 is added at row 2: A..B ends at column 2, below C.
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
    // A range that starts inside the new range's columns and is still open overlaps it and fails.
    // Stale ones are erased as they are met.
    while (it != open_.end() && it->first <= range.right) {
      if (it->second.bottom >= row)
        return false;
      it = open_.erase(it);
    }
    open_.emplace(range.left, range);
    return true;
  }

  // Looks at the range with the greatest left column not past `column`, erasing it if its bottom
  // has passed. With B2:C4 open, C3 is covered but the anchor B2 is not.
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
  // Not const in Covers because stale entries are erased lazily there.
  std::map<std::uint32_t, Range> open_;  // by left column
};

// Allow-lists for Carried. Any other attribute of sheetFormatPr, col, row or f is dropped.
constexpr std::array<std::string_view, 7> kFormatAttributes = {
    "baseColWidth", "defaultColWidth", "defaultRowHeight", "customHeight",
    "zeroHeight",   "outlineLevelRow", "outlineLevelCol"};
constexpr std::array<std::string_view, 9> kColumnAttributes = {
    "min",   "max",     "width",        "customWidth", "hidden",
    "style", "bestFit", "outlineLevel", "collapsed"};
constexpr std::array<std::string_view, 7> kRowAttributes = {
    "ht", "customHeight", "hidden", "s", "customFormat", "outlineLevel", "collapsed"};
constexpr std::array<std::string_view, 12> kFormulaAttributes = {
    "t", "ref", "si", "aca", "ca", "dt2D", "dtr", "del1", "del2", "r1", "r2", "bx"};

// Writes one sheet's cells into `sheet` and their texts into the workbook's shared `texts`, whose
// indexes become cell.unit. `shared` is null when the workbook has no shared strings part.
class SheetReader final : public PartReader {
 public:
  SheetReader(const SharedStringsReader* shared, std::size_t cell_formats, Limits& limits,
              XlsxSheet& sheet, std::vector<std::u16string>& texts)
      : shared_(shared),
        cell_formats_(cell_formats),
        limits_(limits),
        sheet_(sheet),
        texts_(texts) {}

  bool Start(const XmlName& element, const XmlAttributes& attributes) override {
    const int depth = ++depth_;
    if (depth == 1)
      return IsMain(element.uri) && element.local == "worksheet";
    // An element outside the main namespace is skipped together with everything it holds.
    // skip_depth_ is set only by the outermost one, so only that one's end clears it.
    if (!IsMain(element.uri) || skip_depth_ != 0) {
      if (skip_depth_ == 0)
        skip_depth_ = depth;
      return true;
    }
    const std::string_view local = element.local;
    // Any child of worksheet other than sheetData clears in_data_, so row and c count only inside
    // sheetData.
    if (depth == 2) {
      if (local == "sheetFormatPr")
        sheet_.format = Carried(attributes, kFormatAttributes);
      in_data_ = local == "sheetData";
      return true;
    }
    // A col or mergeCell at depth 3 is taken under whichever parent it sits.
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
    // Inside an is element, which is at depth 5, so a t at depth 6 is passed as depth 1.
    if (depth > 5 && in_inline_) {
      item_.Start(local, depth - 5);
      if (item_.in_text())
        Capture();
    }
    return true;
  }

 private:
  bool Ended(const XmlName& element) override {
    const int depth = depth_ + 1;
    // Closing elements inside a skip are passed over. The skipped element's own end clears the
    // skip.
    if (skip_depth_ != 0) {
      if (depth == skip_depth_)
        skip_depth_ = 0;
      return true;
    }
    if (depth == 2)
      in_data_ = false;
    if (!in_cell_)
      return true;
    // The only element at depth 4 while a cell is open is that c.
    if (depth == 4)
      return EndCell();
    if (depth == 5) {
      // The value and formula texts are only stored here. EndCell interprets them once the whole c
      // has been read.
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
    // Keeps an attribute only if it is in no namespace, is in `names`, has a valid style index
    // where it is a style, and has a plain value. The rest are dropped without failing, and kept
    // ones stay in file order.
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

  // Ten digits cannot overflow DigitsValue. With no styles part, cell_formats_ is 0, so every
  // style index is dropped.
  bool IsStyle(std::string_view value) const {
    return IsDigits(value, 10) && DigitsValue(value) < cell_formats_;
  }

  // A col with missing or bad min and max is skipped, not fatal. Five digits are enough, since
  // kMaxColumn has five. For example, min 3 with max 2 is skipped.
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

  // Unlike a col, a mergeCell without a valid range fails the sheet. The ref is stored as it was
  // read.
  bool AddMerge(const XmlAttributes& attributes) {
    const auto ref = attributes.Find("ref");
    if (!ref || !ParseRange(*ref) || !limits_.Store())
      return false;
    sheet_.merges.emplace_back(*ref);
    return true;
  }

  // Without r, the row follows the last one. Rows must strictly increase from 1: r="2", then none
  // (3), then r="3" fails. A row is recorded in sheet_.rows only when it has attributes to keep.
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
    // Resets the column, so the first c of each row may start at any column.
    last_column_ = 0;
    XlsxAttributes kept = Carried(attributes, kRowAttributes);
    if (!kept.empty()) {
      if (!limits_.Store())
        return false;
      sheet_.rows.push_back({.row = last_row_, .attributes = std::move(kept)});
    }
    return true;
  }

  // A cell must lie inside a row. Its r, if given, must name that row, and columns must strictly
  // increase. In row 5, C5 followed by a c without r gives D5, column 4.
  bool StartCell(const XmlAttributes& attributes) {
    if (last_row_ == 0)
      return false;
    std::uint32_t column = last_column_ + 1;
    if (const auto r = attributes.Find("r")) {
      const auto position = ParseCellRef(*r);
      if (!position || position->first != last_row_)
        return false;
      column = position->second;
    }
    if (column <= last_column_ || column > kMaxColumn)
      return false;
    last_column_ = column;
    cell_ = {.row = last_row_, .column = column};
    if (const auto s = attributes.Find("s"); s && IsStyle(*s))
      cell_.style = std::string(*s);
    // A missing t means a number.
    cell_type_ = std::string(attributes.Find("t").value_or("n"));
    in_cell_ = true;
    // Resets every per-cell flag and buffer, so nothing from the previous cell leaks into this
    // one.
    has_value_ = has_formula_ = has_inline_ = false;
    cell_value_.clear();
    cell_formula_.clear();
    formula_attributes_.clear();
    return true;
  }

  // An unknown child of c, such as extLst, is skipped with all its content, without failing.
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
      // Clears any leftover item state before the inline string is read.
      item_.Take();
    } else {
      skip_depth_ = depth_;
    }
    return true;
  }

  // An absent attribute and an empty one both give an empty view.
  std::string_view FormulaAttribute(std::string_view name) const {
    for (const XlsxAttribute& a : formula_attributes_) {
      if (a.name == name)
        return a.value;
    }
    return {};
  }

  // Text units are counted across the whole workbook. They are added before the check, and on
  // failure nothing is appended. cell_.unit is the new text's index in texts_.
  bool AddText(std::u16string text) {
    limits_.text_units += text.size();
    if (limits_.text_units > kMaxXlsxTextUnits) {
      limits_.too_much_text = true;
      return false;
    }
    cell_.kind = XlsxCellKind::kText;
    cell_.unit = texts_.size();
    texts_.push_back(std::move(text));
    return true;
  }

  // A stored value of type `type` ("n", "b", "e", "d"), checked.
  bool IsValue(std::string_view type, std::string_view value) const {
    // Any type other than b, e and d is checked as a number.
    if (value.empty() || value.size() > kMaxValueLength)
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

  // "n" is stored as an empty type because it is the default, and AppendCell then writes no t
  // attribute.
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
    // A later member of a frozen shared group is frozen too, even when its own formula text holds
    // no '['. Frozen cells keep only their last result, and without a v the cell stays empty.
    const bool frozen = HasBracketOutsideLiterals(cell_formula_) ||
                        (kind == "shared" && frozen_groups_.contains(std::string(group)));
    if (frozen) {
      // It names what the new workbook drops: kept as its last result.
      if (kind == "shared" && !group.empty())
        frozen_groups_.insert(std::string(group));
      if (!has_value_)
        return true;
      if (cell_type_ == "str")
        return AddTextFromValue();
      cell_.kind = XlsxCellKind::kValue;
      return SetValue(cell_type_);
    }
    // Only formulas that are carried are capped. A frozen one is dropped whatever its length.
    if (cell_formula_.size() > kMaxXlsxFormula)
      return false;
    // An array or data-table formula with a ref must have a valid range anchored at this cell that
    // overlaps no open one. Registering it lets EndCell tell the range's str results from texts.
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
    // A formula with a text result keeps no value and no t, so AppendCell writes just the f.
    if (has_value_ && !text_result)
      return SetValue(cell_type_);
    return true;
  }

  bool AddTextFromValue() {
    // A str value is decoded like the text of a t.
    std::optional<std::u16string> text = DecodeCellText(cell_value_);
    return text && AddText(std::move(*text));
  }

  bool EndCell() {
    in_cell_ = in_value_ = in_formula_ = in_inline_ = false;
    bool ok = true;
    // A formula takes precedence over the cell's type. The other branches see only cells without
    // an f.
    if (has_formula_) {
      ok = EndFormula();
    } else if (cell_type_ == "s") {
      if (has_value_) {
        // An s value must be a decimal index below the number of shared strings, and with no
        // shared strings part every s cell with a value fails. With texts "abc" and starts {0, 2,
        // 2}, value "2" gives begin 2, end 3 and the text "c".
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
      // Inside an array or data-table range, except at its anchor, a str value is a result, so the
      // cell is kept as empty.
      if (has_value_ && !ranges_.Covers(cell_.row, cell_.column))
        ok = AddTextFromValue();
    } else if (cell_type_ == "n" || cell_type_ == "b" || cell_type_ == "e" || cell_type_ == "d") {
      if (has_value_) {
        cell_.kind = XlsxCellKind::kValue;
        ok = SetValue(cell_type_);
      }
    } else {
      // A cell type outside the known set fails the sheet.
      return false;
    }
    if (!ok)
      return false;
    // An empty unstyled cell is neither stored nor counted against the cell cap.
    if (cell_.kind == XlsxCellKind::kEmpty && cell_.style.empty())
      return true;  // nothing to carry
    if (!limits_.Store())
      return false;
    sheet_.cells.push_back(std::move(cell_));
    return true;
  }

  // Null when the workbook has no shared strings part.
  const SharedStringsReader* shared_;
  std::size_t cell_formats_;
  Limits& limits_;
  XlsxSheet& sheet_;
  std::vector<std::u16string>& texts_;

  // Depth of the outermost element being skipped; 0 when none is.
  int skip_depth_ = 0;
  bool in_data_ = false;
  // 0 before the first row; otherwise the last row read, which every later row must exceed.
  std::uint32_t last_row_ = 0;
  std::uint32_t last_column_ = 0;
  FormulaRanges ranges_;
  // The si values of shared formula groups that have been frozen.
  std::set<std::string> frozen_groups_;

  bool in_cell_ = false;
  XlsxCell cell_;
  std::string cell_type_;
  bool has_value_ = false, has_formula_ = false, has_inline_ = false;
  bool in_value_ = false, in_formula_ = false, in_inline_ = false;
  std::string cell_value_;
  std::string cell_formula_;
  XlsxAttributes formula_attributes_;
  StringItem item_;
};

// ---------------------------------------------------------------------------
// The whole read.

struct Reading {
  // Both are references; the Package and stop token outlive the read.
  Package& package;
  const std::stop_token& stop;
  // Its status starts as kUnreadable and is changed only for too much text or by ReadPackage.
  XlsxRead result;
  // Shared by every SheetReader, so the cell and text caps hold for the whole workbook.
  Limits limits;
};

// Parses the part `item` with `reader`; on failure sets the status the failure means.
bool ParsePart(Reading& reading, std::string_view item, std::uint64_t cap, PartReader& reader) {
  // A part that is absent counts as failure. The status changes only when text overflowed, so
  // other failures keep kUnreadable.
  const std::optional<Package::Item> index = reading.package.Locate(item);
  if (index && reading.package.Parse(*index, cap, kPartMarkup, reader, reading.stop))
    return true;
  if (reader.too_much_text() || reading.limits.too_much_text)
    reading.result.status = XlsxStatus::kTooMuchText;
  return false;
}

// The part `item` as bytes once it parsed (the styles and theme, which are copied).
std::optional<std::string> CopiedPart(Reading& reading, std::string_view item, PartReader& reader) {
  // Inflates under kXlsxStylesPartCap (the theme too), parses those very bytes, and returns them,
  // so the writer copies exactly what parsed.
  const std::optional<Package::Item> index = reading.package.Locate(item);
  if (!index)
    return std::nullopt;
  std::optional<std::string> bytes =
      reading.package.Inflate(*index, kXlsxStylesPartCap, reading.stop);
  if (!bytes || !open_xml::ParseXml(*bytes, kPartMarkup, reader, reading.stop))
    return std::nullopt;
  return bytes;
}

// Returns the first relationship of the type in either flavour, or null. Later ones of the same
// type are not looked at.
const open_xml::Relationship* FindRelationship(const std::vector<open_xml::Relationship>& list,
                                               std::string_view type) {
  const auto it = std::find_if(list.begin(), list.end(), [type](const open_xml::Relationship& r) {
    return IsType(r.type, type);
  });
  return it == list.end() ? nullptr : &*it;
}

// Follows the package's relationships to the workbook, then the workbook's own relationships, then
// the styles, theme and shared strings, and only then the sheets, which need the count of cell
// formats and the shared texts.
bool ReadWorkbook(Reading& reading) {
  Package& package = reading.package;
  const auto package_relationships = package.Relationships("", reading.stop);
  if (!package_relationships)
    return false;
  const auto main = std::find_if(package_relationships->begin(), package_relationships->end(),
                                 [](const open_xml::Relationship& r) {
                                   return r.type == open_xml::kOfficeDocumentTransitional ||
                                          r.type == open_xml::kOfficeDocumentStrict;
                                 });
  // The office document relationship must exist and resolve to a part name.
  if (main == package_relationships->end() || !main->target)
    return false;
  const std::string workbook_part = *main->target;
  const auto relationships = package.Relationships(workbook_part, reading.stop);
  if (!relationships)
    return false;

  WorkbookReader workbook_reader;
  if (!ParsePart(reading, workbook_part, kXlsxWorkbookPartCap, workbook_reader))
    return false;
  XlsxWorkbook& workbook = reading.result.workbook;
  workbook.strict = workbook_reader.strict;
  workbook.date1904 = workbook_reader.date1904;
  workbook.names = std::move(workbook_reader.names);
  // The defined names are moved before this test. On failure, ReadPackage clears the workbook
  // anyway.
  if (workbook_reader.sheets.empty())
    return false;

  std::size_t cell_formats = 0;
  // A styles or theme part that the workbook names but the package lacks is as none.
  const auto present = [&package](const open_xml::Relationship* r) {
    return r != nullptr && r->target && package.Locate(*r->target);
  };
  // The number of cell formats stays 0 without a styles part, and every style index is then
  // dropped.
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
  // Unlike styles and theme, a shared strings part that is named but missing fails the read
  // through ParsePart.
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
  // Targets are compared with ASCII letters lower-cased, so two entries naming the same part in
  // different case fail.
  std::set<std::string> parts_read;
  for (const SheetEntry& entry : workbook_reader.sheets) {
    // Every sheet entry's r:id must resolve to a relationship with a target.
    const auto relationship = std::find_if(
        relationships->begin(), relationships->end(),
        [&entry](const open_xml::Relationship& r) { return r.id == entry.relationship; });
    if (relationship == relationships->end() || !relationship->target)
      return false;
    // The sheet is added before its type is checked, so skipped kinds still hold their place and
    // keep their name and state.
    XlsxSheet& sheet = workbook.sheets.emplace_back();
    sheet.name = entry.name;
    sheet.state = entry.state;
    if (IsType(relationship->type, "chartsheet") || IsType(relationship->type, "dialogsheet") ||
        relationship->type == kMacroSheetType) {
      continue;  // an empty worksheet of the same name keeps the sheets' order
    }
    // A sheet relationship of any other type fails the read.
    if (!IsType(relationship->type, "worksheet"))
      return false;
    std::string folded = *relationship->target;
    std::transform(folded.begin(), folded.end(), folded.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    if (!parts_read.insert(folded).second)
      return false;  // two sheets on one part
    // Each sheet shares reading.limits and workbook.texts, so text indexes run across all sheets.
    SheetReader reader(shared ? &*shared : nullptr, cell_formats, reading.limits, sheet,
                       workbook.texts);
    if (!ParsePart(reading, *relationship->target, kXlsxSheetPartCap, reader))
      return false;
  }
  return true;
}

XlsxRead ReadPackage(open_xml::OpenedPackage opened, const std::stop_token& stop) {
  // An OLE file keeps that status, and no package is read.
  if (opened.status == open_xml::PackageStatus::kOleFile)
    return {.status = XlsxStatus::kOleFile};
  std::optional<Package>& package = opened.package;
  if (!package)
    return {.status = stop.stop_requested() ? XlsxStatus::kStopped : XlsxStatus::kUnreadable};
  // The preset status holds for any failure that names no more specific cause.
  Reading reading{.package = *package, .stop = stop};
  reading.result.status = XlsxStatus::kUnreadable;
  const bool read = ReadWorkbook(reading);
  // A stop overrides both success and failure and returns nothing of what was read.
  if (stop.stop_requested())
    return {.status = XlsxStatus::kStopped};
  if (!read) {
    if (reading.limits.too_much_text)
      reading.result.status = XlsxStatus::kTooMuchText;
    // A failed read returns no partial workbook, only its status.
    reading.result.workbook = {};
    return std::move(reading.result);
  }
  reading.result.status = XlsxStatus::kRead;
  return std::move(reading.result);
}

// ---------------------------------------------------------------------------
// Writing.

constexpr std::string_view kXmlDeclaration =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";

// A minimal styles part for a workbook that had none: one font, the two fills every
// styles part has, one border, one cell format.
constexpr std::string_view kMinimalStyles =
    "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
    "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
    "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
    "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
    "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>"
    "</cellStyleXfs>"
    "<cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" "
    "xfId=\"0\"/></cellXfs>";

// Serves both element text and attribute values. Any other byte, including UTF-8 continuation
// bytes, is copied as it is.
void AppendEscaped(std::string_view text, std::string& out) {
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

// Names are written raw. They come from the allow-lists or from the three kept defined-name
// attributes.
void AppendAttributes(const XlsxAttributes& attributes, std::string& out) {
  for (const XlsxAttribute& a : attributes) {
    out += ' ';
    out += a.name;
    out += "=\"";
    AppendEscaped(a.value, out);
    out += '"';
  }
}

// Four upper-case hex digits, highest nibble first. U+000D becomes "_x000D_".
void AppendEscape(char16_t unit, std::string& out) {
  constexpr char kHex[] = "0123456789ABCDEF";
  out += "_x";
  for (int shift = 12; shift >= 0; shift -= 4)
    out += kHex[(unit >> shift) & 0xF];
  out += '_';
}

// A cell's text as the content of a t element: &, < and > as entities; CR, the other
// controls but tab and LF, U+FFFE and U+FFFF as _xHHHH_; a literal _xHHHH_ kept as
// _x005F_xHHHH_. False for a lone surrogate.
bool AppendCellText(std::u16string_view text, std::string& out) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::optional<char32_t> character = CodePointAt(text, i);
    if (!character)
      return false;
    const char32_t c = *character;
    // A text that already holds "_xHHHH_" would be decoded on reading, so its underscore is
    // written as "_x005F_" and the rest follows unchanged. "_x0041_" becomes "_x005F_x0041_",
    // which reads back as "_x0041_".
    const bool literal_escape = c == u'_' && i + 6 < text.size() && text[i + 1] == u'x' &&
                                text[i + 6] == u'_' &&
                                std::all_of(text.begin() + static_cast<std::ptrdiff_t>(i) + 2,
                                            text.begin() + static_cast<std::ptrdiff_t>(i) + 6,
                                            [](char16_t h) { return HexDigit(h) >= 0; });
    if (literal_escape) {
      out += "_x005F_";
    } else if (c == u'&') {
      out += "&amp;";
    } else if (c == u'<') {
      out += "&lt;";
    } else if (c == u'>') {
      out += "&gt;";
    } else if (c == u'\t' || c == u'\n' || (open_xml::IsXmlChar(c) && c >= 0x20)) {
      open_xml::AppendUtf8(c, out);
    } else {
      AppendEscape(static_cast<char16_t>(c), out);
    }
  }
  return true;
}

// Text cells are always written inline, never as shared strings. cell.unit indexes `texts`, the
// texts supplied to BuildXlsx, not those read.
bool AppendCell(const XlsxCell& cell, std::span<const std::u16string> texts, std::string& out) {
  out += "<c r=\"" + CellRef(cell.row, cell.column) + '"';
  if (!cell.style.empty())
    out += " s=\"" + cell.style + '"';
  switch (cell.kind) {
    case XlsxCellKind::kEmpty:
      out += "/>";
      return true;
    case XlsxCellKind::kText:
      if (cell.unit >= texts.size())
        return false;
      out += " t=\"inlineStr\"><is><t xml:space=\"preserve\">";
      if (!AppendCellText(texts[cell.unit], out))
        return false;
      out += "</t></is></c>";
      return true;
    case XlsxCellKind::kValue:
    case XlsxCellKind::kFormula:
      // t is written only with a v, so a formula whose text result was dropped carries no type.
      if (!cell.type.empty() && !cell.value.empty())
        out += " t=\"" + cell.type + '"';
      out += '>';
      if (cell.kind == XlsxCellKind::kFormula) {
        out += "<f";
        AppendAttributes(cell.formula_attributes, out);
        out += '>';
        AppendEscaped(cell.formula, out);
        out += "</f>";
      }
      if (!cell.value.empty()) {
        out += "<v>";
        AppendEscaped(cell.value, out);
        out += "</v>";
      }
      out += "</c>";
      return true;
  }
  // Reached only for a value outside the enumeration.
  return false;
}

std::optional<std::string> SheetPart(const XlsxSheet& sheet, const Flavour& flavour,
                                     std::span<const std::u16string> texts, bool an_file) {
  std::string out(kXmlDeclaration);
  out += "<worksheet xmlns=\"" + std::string(flavour.main) + "\" xmlns:r=\"" +
         std::string(flavour.relationships) + "\">";
  // sheetFormatPr is written only when defaultRowHeight was kept. Its other attributes are dropped
  // without it.
  const bool has_height =
      std::any_of(sheet.format.begin(), sheet.format.end(),
                  [](const XlsxAttribute& a) { return a.name == "defaultRowHeight"; });
  if (has_height) {
    out += "<sheetFormatPr";
    AppendAttributes(sheet.format, out);
    out += "/>";
  }
  if (!sheet.columns.empty()) {
    out += "<cols>";
    for (const XlsxAttributes& column : sheet.columns) {
      out += "<col";
      AppendAttributes(column, out);
      out += "/>";
    }
    out += "</cols>";
  }
  out += "<sheetData>";
  auto row = sheet.rows.begin();
  auto cell = sheet.cells.begin();
  // Rows and cells are both in ascending row order as read, so they are merged. A row element is
  // written for each row number that has attributes, cells or both. With attributes at row 2 and
  // cells at rows 1, 2 and 4, rows 1, 2 and 4 are written, and only 2 has attributes.
  while (row != sheet.rows.end() || cell != sheet.cells.end()) {
    const std::uint32_t r = row == sheet.rows.end()     ? cell->row
                            : cell == sheet.cells.end() ? row->row
                                                        : std::min(row->row, cell->row);
    out += "<row r=\"" + std::to_string(r) + '"';
    if (row != sheet.rows.end() && row->row == r) {
      AppendAttributes(row->attributes, out);
      ++row;
    }
    out += '>';
    for (; cell != sheet.cells.end() && cell->row == r; ++cell) {
      if (!AppendCell(*cell, texts, out))
        return std::nullopt;
    }
    out += "</row>";
  }
  out += "</sheetData>";
  if (!sheet.merges.empty()) {
    out += "<mergeCells count=\"" + std::to_string(sheet.merges.size()) + "\">";
    for (const std::string& merge : sheet.merges)
      out += "<mergeCell ref=\"" + merge + "\"/>";
    out += "</mergeCells>";
  }
  if (an_file) {
    // The range spans the whole grid, from A1 to column XFD and row kMaxRow.
    out +=
        "<ignoredErrors><ignoredError sqref=\"A1:XFD1048576\" numberStoredAsText=\"1\"/>"
        "</ignoredErrors>";
  }
  out += "</worksheet>";
  return out;
}

std::string WorkbookPart(const XlsxWorkbook& layout, const Flavour& flavour) {
  std::string out(kXmlDeclaration);
  out += "<workbook xmlns=\"" + std::string(flavour.main) + "\" xmlns:r=\"" +
         std::string(flavour.relationships) + "\">";
  if (layout.date1904)
    out += "<workbookPr date1904=\"1\"/>";
  // The first visible sheet becomes the active tab, or sheet 0 when none is visible.
  const auto visible = std::find_if(layout.sheets.begin(), layout.sheets.end(),
                                    [](const XlsxSheet& s) { return s.state.empty(); });
  const std::size_t active = visible == layout.sheets.end()
                                 ? 0
                                 : static_cast<std::size_t>(visible - layout.sheets.begin());
  out += "<bookViews><workbookView activeTab=\"" + std::to_string(active) + "\"/></bookViews>";
  out += "<sheets>";
  for (std::size_t i = 0; i < layout.sheets.size(); ++i) {
    const XlsxSheet& sheet = layout.sheets[i];
    out += "<sheet name=\"";
    AppendEscaped(sheet.name, out);
    // sheetId and r:id both number the sheets from 1 in order, matching the relationships
    // BuildPackage writes.
    out += "\" sheetId=\"" + std::to_string(i + 1) + '"';
    // A workbook keeps at least one visible sheet.
    if (!sheet.state.empty() && !(visible == layout.sheets.end() && i == 0))
      out += " state=\"" + sheet.state + '"';
    out += " r:id=\"rId" + std::to_string(i + 1) + "\"/>";
  }
  out += "</sheets>";
  if (!layout.names.empty()) {
    out += "<definedNames>";
    for (const XlsxDefinedName& name : layout.names) {
      out += "<definedName";
      AppendAttributes(name.attributes, out);
      out += '>';
      // Defined names keep the text they were read with.
      AppendEscaped(name.text, out);
      out += "</definedName>";
    }
    out += "</definedNames>";
  }
  // fullCalcOnLoad asks the spreadsheet application to recompute on opening, which restores the
  // formula results dropped on reading.
  out += "<calcPr fullCalcOnLoad=\"1\"/></workbook>";
  return out;
}

std::optional<std::string> BuildPackage(const XlsxWorkbook& layout,
                                        std::span<const std::u16string> texts, bool an_file) {
  // Namespaces and relationship types follow the flavour read. A copied styles or theme part keeps
  // its own markup unchanged.
  const Flavour& flavour = layout.strict ? kStrict : kTransitional;
  const std::string types(flavour.types);
  constexpr std::string_view kSheetType =
      "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";
  std::string content_types(kXmlDeclaration);
  content_types +=
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" "
      "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/"
      "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
      "<Override PartName=\"/xl/styles.xml\" ContentType=\"application/"
      "vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>";
  if (layout.theme) {
    content_types +=
        "<Override PartName=\"/xl/theme/theme1.xml\" ContentType=\"application/"
        "vnd.openxmlformats-officedocument.theme+xml\"/>";
  }
  std::string relationships(kXmlDeclaration);
  relationships +=
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  std::vector<open_xml::ZipPart> sheets;
  // Sheet i is written as part sheet(i+1) with relationship rId(i+1), the same numbering
  // WorkbookPart uses.
  for (std::size_t i = 0; i < layout.sheets.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    content_types += "<Override PartName=\"/xl/worksheets/sheet" + n + ".xml\" ContentType=\"" +
                     std::string(kSheetType) + "\"/>";
    relationships += "<Relationship Id=\"rId" + n + "\" Type=\"" + types +
                     "worksheet\" Target=\"worksheets/sheet" + n + ".xml\"/>";
    std::optional<std::string> part = SheetPart(layout.sheets[i], flavour, texts, an_file);
    if (!part)
      return std::nullopt;
    sheets.push_back({"xl/worksheets/sheet" + n + ".xml", std::move(*part)});
  }
  // Styles take the id after the last sheet, and theme takes the same number with a "t" suffix, so
  // no id is used twice.
  const std::string next = std::to_string(layout.sheets.size() + 1);
  relationships +=
      "<Relationship Id=\"rId" + next + "\" Type=\"" + types + "styles\" Target=\"styles.xml\"/>";
  if (layout.theme) {
    relationships += "<Relationship Id=\"rId" + next + "t\" Type=\"" + types +
                     "theme\" Target=\"theme/theme1.xml\"/>";
  }
  relationships += "</Relationships>";
  content_types += "</Types>";

  std::string styles;
  if (layout.styles) {
    styles = *layout.styles;
  } else {
    // Without a copied styles part, the minimal one holds a single cell format, and no style index
    // was kept in that case.
    styles = std::string(kXmlDeclaration) + "<styleSheet xmlns=\"" + std::string(flavour.main) +
             "\">" + std::string(kMinimalStyles) + "</styleSheet>";
  }
  std::vector<open_xml::ZipPart> parts = {
      {"[Content_Types].xml", std::move(content_types)},
      {"_rels/.rels",
       std::string(kXmlDeclaration) +
           "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
           "<Relationship Id=\"rId1\" Type=\"" +
           types + "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
      {"xl/workbook.xml", WorkbookPart(layout, flavour)},
      {"xl/_rels/workbook.xml.rels", std::move(relationships)},
      {"xl/styles.xml", std::move(styles)},
  };
  if (layout.theme)
    parts.push_back({"xl/theme/theme1.xml", *layout.theme});
  for (open_xml::ZipPart& sheet : sheets)
    parts.push_back(std::move(sheet));
  return open_xml::ZipInMemory(parts);
}

}  // namespace

// Counts value and formula cells across all sheets. Text and empty cells are not counted.
std::size_t XlsxWorkbook::ValueCells() const {
  std::size_t count = 0;
  for (const XlsxSheet& sheet : sheets) {
    count += static_cast<std::size_t>(
        std::count_if(sheet.cells.begin(), sheet.cells.end(), [](const XlsxCell& cell) {
          return cell.kind == XlsxCellKind::kValue || cell.kind == XlsxCellKind::kFormula;
        }));
  }
  return count;
}

XlsxRead ReadXlsx(const std::filesystem::path& path, const std::stop_token& stop) {
  try {
    // Any exception while opening or reading becomes kUnreadable.
    return ReadPackage(Package::Open(path, kXlsxBudget), stop);
  } catch (...) {
    return {.status = XlsxStatus::kUnreadable};
  }
}

XlsxRead ReadXlsxFromBytes(std::string_view bytes, const std::stop_token& stop) {
  try {
    return ReadPackage(Package::OpenBytes(bytes, kXlsxBudget), stop);
  } catch (...) {
    return {.status = XlsxStatus::kUnreadable};
  }
}

std::optional<std::string> BuildXlsx(const XlsxWorkbook& layout,
                                     std::span<const std::u16string> texts, bool an_file) {
  try {
    // `texts` must give one text per text read, at the same indexes, and a workbook without sheets
    // is not built.
    if (texts.size() != layout.texts.size() || layout.sheets.empty())
      return std::nullopt;
    return BuildPackage(layout, texts, an_file);
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace qevra::formats
