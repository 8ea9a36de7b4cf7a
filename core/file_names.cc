// core/file_names.cc
//
// Windows' rules for file names (reserved device names, forbidden characters, a final dot
// or space), as plain functions that every platform builds and tests.
#include "core/file_names.h"

#include <algorithm>
#include <array>

namespace qevra::core {
namespace {

// Folds only ASCII a to z; every other character, including non-ASCII letters, comes back
// unchanged.
char16_t Upper(char16_t c) {
  return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

// Only `name` is folded, so `upper` must already be upper case: (u"con", u"CON") matches, (u"CON",
// u"con") does not.
bool SameLetters(std::u16string_view name, std::u16string_view upper) {
  return name.size() == upper.size() &&
         std::equal(name.begin(), name.end(), upper.begin(),
                    [](char16_t a, char16_t b) { return Upper(a) == b; });
}

}  // namespace

bool IsWindowsDeviceName(std::u16string_view name) {
  // The part before the first dot decides: "nul.txt" gives "nul", "Com1.tar.gz" gives "Com1"; with
  // no dot, find gives npos and the whole name stays.
  std::u16string_view stem = name.substr(0, name.find(u'.'));
  while (!stem.empty() && stem.back() == u' ') {
    stem.remove_suffix(1);
  }
  static constexpr std::array<std::u16string_view, 4> kPlain = {u"CON", u"PRN", u"AUX", u"NUL"};
  if (std::any_of(kPlain.begin(), kPlain.end(),
                  [&](std::u16string_view device) { return SameLetters(stem, device); })) {
    return true;
  }
  // One digit 1 to 9 only: "COM0" and "COM10" are not device names.
  return stem.size() == 4 &&
         (SameLetters(stem.substr(0, 3), u"COM") || SameLetters(stem.substr(0, 3), u"LPT")) &&
         stem[3] >= u'1' && stem[3] <= u'9';
}

bool CanBePartOfWindowsFileName(std::u16string_view text) {
  return std::none_of(text.begin(), text.end(), [](char16_t c) {
    // Code 0 is not checked here; NUL is for the caller to refuse.
    return (c >= 1 && c <= 31) ||
           std::u16string_view(u"<>:\"|?*").find(c) != std::u16string_view::npos;
  });
}

bool IsPlainWindowsFileName(std::u16string_view name) {
  // The empty check comes first, so back() is never called on an empty name.
  return !name.empty() && name.back() != u'.' && name.back() != u' ' &&
         !IsWindowsDeviceName(name) && CanBePartOfWindowsFileName(name);
}

}  // namespace qevra::core
