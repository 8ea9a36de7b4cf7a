// formats/xlsx_common.cc
//
// The grammar the Excel reader and writer share, and the _xHHHH_ escapes of cell text.
#include "formats/xlsx_common.h"

#include <algorithm>

#include "formats/text_codecs.h"

namespace qevra::formats {

std::size_t XlsxWorkbook::ValueCells() const {
  std::size_t count = 0;
  for (const XlsxSheet& sheet : sheets)
    count += sheet.value_cells;
  return count;
}

namespace xlsx {
namespace {

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9')
    return c - u'0';
  if (c >= u'a' && c <= u'f')
    return c - u'a' + 10;
  if (c >= u'A' && c <= u'F')
    return c - u'A' + 10;
  return -1;
}

void AppendEscape(char16_t unit, std::string& out) {
  constexpr char kHex[] = "0123456789ABCDEF";
  out += "_x";
  for (int shift = 12; shift >= 0; shift -= 4)
    out += kHex[(unit >> shift) & 0xF];
  out += '_';
}

}  // namespace

bool IsMain(std::string_view uri) {
  return uri == kTransitional.main || uri == kStrict.main;
}

bool IsType(std::string_view type, std::string_view name) {
  for (const Flavour* flavour : {&kTransitional, &kStrict}) {
    if (type.size() == flavour->types.size() + name.size() && type.starts_with(flavour->types) &&
        type.ends_with(name)) {
      return true;
    }
  }
  return false;
}

bool IsDigits(std::string_view text, std::size_t most) {
  return !text.empty() && text.size() <= most &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::uint64_t DigitsValue(std::string_view digits) {
  std::uint64_t value = 0;
  for (const char c : digits)
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  return value;
}

// An attribute value the writer may carry: short, of letters, digits and ".+-:$" (a
// number, a flag, a cell reference or range).
bool IsPlainValue(std::string_view value) {
  return !value.empty() && value.size() <= kMaxValueLength &&
         std::all_of(value.begin(), value.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                  c == '.' || c == '+' || c == '-' || c == ':' || c == '$';
         });
}

// -?(\d+(\.\d*)?|\.\d+)([eE][-+]?\d+)?
bool IsNumber(std::string_view text) {
  std::size_t i = 0;
  const auto digits = [&] {
    const std::size_t from = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
      ++i;
    return i - from;
  };
  if (i < text.size() && text[i] == '-')
    ++i;
  std::size_t mantissa = digits();
  if (i < text.size() && text[i] == '.') {
    ++i;
    mantissa += digits();
  }
  if (mantissa == 0)
    return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
      ++i;
    if (digits() == 0)
      return false;
  }
  return i == text.size();
}

// "B12" as row and column; nothing unless it is [A-Z]{1,3}[1-9][0-9]{0,6} on the grid.
std::optional<std::pair<std::uint32_t, std::uint32_t>> ParseCellRef(std::string_view ref) {
  std::size_t letters = 0;
  std::uint32_t column = 0;
  while (letters < ref.size() && ref[letters] >= 'A' && ref[letters] <= 'Z' && letters < 3) {
    column = column * 26 + static_cast<std::uint32_t>(ref[letters] - 'A' + 1);
    ++letters;
  }
  const std::string_view digits = ref.substr(letters);
  if (letters == 0 || !IsDigits(digits, 7) || digits[0] == '0' || column > kMaxColumn)
    return std::nullopt;
  const std::uint64_t row = DigitsValue(digits);
  if (row > kMaxRow)
    return std::nullopt;
  return std::pair{static_cast<std::uint32_t>(row), column};
}

// "A1:C3" or "B2"; nothing unless both corners are on the grid and in order.
std::optional<Range> ParseRange(std::string_view ref) {
  const std::size_t colon = ref.find(':');
  const auto first = ParseCellRef(ref.substr(0, colon));
  const auto last = colon == std::string_view::npos ? first : ParseCellRef(ref.substr(colon + 1));
  if (!first || !last || last->first < first->first || last->second < first->second)
    return std::nullopt;
  return Range{first->first, first->second, last->first, last->second};
}

std::string CellRef(std::uint32_t row, std::uint32_t column) {
  std::string letters;
  for (std::uint32_t c = column; c > 0; c = (c - 1) / 26)
    letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
  return letters + std::to_string(row);
}

// Whether `formula` names something outside the workbook's cells (a table's structured
// reference, another workbook): a "[" outside its string literals.
bool HasBracketOutsideLiterals(std::string_view formula) {
  bool in_literal = false;
  for (const char c : formula) {
    if (c == '"')
      in_literal = !in_literal;
    else if (c == '[' && !in_literal)
      return true;
  }
  return false;
}

// The text of a t element: its UTF-8 with every _xHHHH_ decoded to the code unit HHHH,
// a lone surrogate included.
std::optional<std::u16string> DecodeCellText(std::string_view utf8) {
  std::optional<std::u16string> text = Utf8ToUtf16(utf8);
  if (!text)
    return std::nullopt;
  std::u16string out;
  out.reserve(text->size());
  for (std::size_t i = 0; i < text->size(); ++i) {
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
        i += 6;
        continue;
      }
    }
    out += (*text)[i];
  }
  return out;
}

// A cell's text as the content of a t element: &, < and > as entities; CR, the other
// controls but tab and LF, U+FFFE and U+FFFF as _xHHHH_; a literal _xHHHH_ kept as
// _x005F_xHHHH_; a lone surrogate as its escape.
void AppendCellText(std::u16string_view text, std::string& out) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::optional<char32_t> character = CodePointAt(text, i);
    if (!character) {
      AppendEscape(text[i], out);
      continue;
    }
    const char32_t c = *character;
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
    } else if (c == u'\t' || c == u'\n' || (IsXmlChar(c) && c >= 0x20)) {
      AppendUtf8(c, out);
    } else {
      AppendEscape(static_cast<char16_t>(c), out);
    }
  }
}

}  // namespace xlsx
}  // namespace qevra::formats
