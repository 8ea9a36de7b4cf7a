// formats/system_text_posix.cc
//
// The system's text conventions on Linux: UTF-8 whatever the locale, LF line ends.
#include "formats/system_text.h"
#include "formats/text_codecs.h"

namespace qevra::formats {

Encoding SystemDefaultEncoding() {
  return Encoding::kUtf8;
}

std::u16string ToPlatformLineEnds(std::u16string_view text) {
  return std::u16string(text);
}

}  // namespace qevra::formats
