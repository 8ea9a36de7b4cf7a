// formats/system_text_windows.cc
//
// The system's text conventions on Windows: the ANSI code page, CR LF line ends.
#include <windows.h>

#include "formats/system_text.h"
#include "formats/text_codecs.h"

namespace qevra::formats {

Encoding SystemDefaultEncoding() {
  // UTF-8 where the user chose it as the system's code page; otherwise code page 932,
  // which is the ANSI code page of the Japanese systems the program is meant for.
  return GetACP() == CP_UTF8 ? Encoding::kUtf8 : Encoding::kCp932;
}

std::u16string ToPlatformLineEnds(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (const char16_t c : text) {
    if (c == u'\n')
      out.push_back(u'\r');
    out.push_back(c);
  }
  return out;
}

}  // namespace qevra::formats
