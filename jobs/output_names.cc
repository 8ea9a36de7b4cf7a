// jobs/output_names.cc
//
// The output names built from an input's folder, stem and suffix, and the base-name rule
// that finds a run stamp's place in an an_ file's stem.
#include "jobs/output_names.h"

#include <string>
#include <utility>
#include <vector>

#include <unicode/uchar.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include "core/file_names.h"

namespace qevra::jobs {
namespace {

namespace fs = std::filesystem;
using std::string_view_literals::operator""sv;

std::u16string Ascii(std::string_view text) {
  return {text.begin(), text.end()};
}

// A name's text. On Windows its UTF-16 as it is. On Linux a name is bytes: its UTF-8 as
// text, and each byte that is not part of a valid UTF-8 character as the lone surrogate
// U+DC00 plus the byte, which PathOfText turns back into that byte, so that an output's
// name keeps the input's bytes.
std::u16string TextOfName(const fs::path& name) {
#ifdef _WIN32
  const std::wstring& native = name.native();
  return {native.begin(), native.end()};
#else
  const std::string& bytes = name.native();
  std::u16string text;
  text.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    UChar32 c = 0;
    const std::size_t start = i;
    U8_NEXT(reinterpret_cast<const uint8_t*>(bytes.data()), i, bytes.size(), c);
    if (c < 0) {
      for (std::size_t j = start; j < i; ++j) {
        text += static_cast<char16_t>(0xDC00 + static_cast<unsigned char>(bytes[j]));
      }
    } else {
      text.append(U16_LENGTH(c) == 1 ? std::u16string(1, static_cast<char16_t>(c))
                                     : std::u16string{U16_LEAD(c), U16_TRAIL(c)});
    }
  }
  return text;
#endif
}

fs::path PathOfText(std::u16string_view text) {
#ifdef _WIN32
  return fs::path(std::wstring(text.begin(), text.end()));
#else
  std::string bytes;
  bytes.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    UChar32 c = 0;
    U16_NEXT(text.data(), i, text.size(), c);
    if (c >= 0xDC80 && c <= 0xDCFF) {
      bytes += static_cast<char>(c - 0xDC00);  // a byte of the input's name
      continue;
    }
    uint8_t unit[4];
    std::size_t length = 0;
    UBool error = false;
    U8_APPEND(unit, length, 4, U_IS_SURROGATE(c) ? 0xFFFD : c, error);
    static_cast<void>(error);  // four bytes hold every code point
    bytes.append(reinterpret_cast<const char*>(unit), length);
  }
  return fs::path(std::move(bytes));
#endif
}

fs::path Named(const fs::path& folder, std::u16string_view prefix, std::u16string_view middle,
               std::string_view run_stamp, std::u16string_view suffix) {
  std::u16string name(prefix);
  name += middle;
  name += Ascii(run_stamp);
  name += suffix;
  return folder / PathOfText(name);
}

std::vector<UChar32> CodePoints(std::u16string_view text) {
  std::vector<UChar32> points;
  points.reserve(text.size());
  const auto length = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < length;) {
    UChar32 c = 0;
    U16_NEXT(text.data(), i, length, c);
    points.push_back(c);
  }
  return points;
}

bool IsDecimalDigit(UChar32 c) {
  return u_charType(c) == U_DECIMAL_DIGIT_NUMBER;
}

// Whether "_dddd-dd" stands at `at`.
bool StampTailAt(const std::vector<UChar32>& s, std::size_t at) {
  constexpr std::size_t kTail = 8;  // "_", four digits, "-", two digits
  if (at + kTail > s.size() || s[at] != U'_' || s[at + 5] != U'-') {
    return false;
  }
  for (const std::size_t digit : {1, 2, 3, 4, 6, 7}) {
    if (!IsDecimalDigit(s[at + digit])) {
      return false;
    }
  }
  return true;
}

}  // namespace

PathParts SplitPath(const fs::path& path) {
  const std::u16string name = TextOfName(path.filename());
  const std::size_t dot = name.rfind(u'.');
  const bool has_suffix = dot != std::u16string::npos && dot != 0 && dot + 1 != name.size();
  return {.folder = path.parent_path(),
          .stem = has_suffix ? name.substr(0, dot) : name,
          .suffix = has_suffix ? name.substr(dot) : std::u16string()};
}

fs::path EncryptedName(const PathParts& input, std::string_view run_stamp) {
  return Named(input.folder, u"an_", input.stem + u"_", run_stamp, input.suffix);
}

fs::path SourceCopyName(const PathParts& input, std::string_view run_stamp) {
  return Named(input.folder, u"ge_", input.stem + u"_", run_stamp, input.suffix);
}

fs::path DecryptedName(const PathParts& input, std::u16string_view base_name,
                       std::string_view run_stamp) {
  return Named(input.folder, u"fu_", base_name, run_stamp, input.suffix);
}

fs::path TextEntryEncryptedName(const fs::path& working_folder, std::u16string_view name,
                                std::string_view run_stamp) {
  return Named(working_folder, u"an_", std::u16string(name) + u"_", run_stamp, u".txt");
}

fs::path TextEntrySourceCopyName(const fs::path& working_folder, std::u16string_view name,
                                 std::string_view run_stamp) {
  return Named(working_folder, u"ge_", std::u16string(name) + u"_", run_stamp, u".txt");
}

std::optional<std::u16string> BaseName(std::u16string_view stem) {
  const std::vector<UChar32> s = CodePoints(stem);
  for (std::size_t start = 0; start + 3 <= s.size(); ++start) {
    if (s[start] != U'a' || s[start + 1] != U'n' || s[start + 2] != U'_') {
      continue;
    }
    // One or more characters other than a line feed, then the tail; the first tail
    // found gives the shortest match from this start.
    for (std::size_t tail = start + 4; tail < s.size() && s[tail - 1] != U'\n'; ++tail) {
      if (StampTailAt(s, tail)) {
        std::u16string base;
        for (std::size_t i = start + 3; i <= tail; ++i) {  // up to and with the "_"
          const UChar32 c = s[i];
          if (U_IS_BMP(c)) {
            base.push_back(static_cast<char16_t>(c));
          } else {
            base.push_back(static_cast<char16_t>(U16_LEAD(c)));
            base.push_back(static_cast<char16_t>(U16_TRAIL(c)));
          }
        }
        return base;
      }
    }
  }
  return std::nullopt;
}

bool IsUsableTypedName(std::u16string_view name) {
  if (name == u"." || name == u"..") {
    return false;
  }
  return name.find_first_of(u"/\\\0"sv) == std::u16string_view::npos &&
         core::CanBePartOfFileNameOnThisSystem(name);
}

}  // namespace qevra::jobs
