// formats/system_text.h
//
// The system's text conventions, defined once for each platform (system_text_posix.cc,
// system_text_windows.cc). text_codecs.h and text_file.h include this header, so their
// users see these beside the codecs and the text files.
//
// No Qt, no I/O.
#pragma once

#include <string>
#include <string_view>

namespace qevra::formats {

enum class Encoding;  // text_codecs.h

// The system's default text encoding: UTF-8 on Linux whatever the locale (the ANSI code
// page on Windows, which is code page 932 on Japanese systems). The one place to change
// for another platform.
Encoding SystemDefaultEncoding();

// LF becomes the platform's line end (CR LF on Windows, LF elsewhere).
std::u16string ToPlatformLineEnds(std::u16string_view text);

}  // namespace qevra::formats
