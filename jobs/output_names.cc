// jobs/output_names.cc
//
// The output names built from an input's folder, stem and suffix, and the base-name rule
// that finds a run stamp's place in an an_ file's stem.
#include "jobs/output_names.h"

#include <vector>

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include "core/file_names.h"

namespace qevra::jobs {
namespace {

namespace fs = std::filesystem;
using std::string_view_literals::operator""sv;

std::u16string Ascii(std::string_view text) {
  return {text.begin(), text.end()};
}

fs::path Named(const fs::path& folder, std::u16string_view prefix, std::u16string_view middle,
               std::string_view run_stamp, std::u16string_view suffix) {
  std::u16string name(prefix);
  name += middle;
  name += Ascii(run_stamp);
  name += suffix;
  return folder / fs::path(name);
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
  const std::u16string name = path.filename().u16string();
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
