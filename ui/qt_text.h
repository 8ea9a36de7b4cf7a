// ui/qt_text.h
//
// The one place where text crosses between Qt and the rest of the program: QString on
// the windows' side; std::u16string (UTF-16 code units, as QString holds them) and
// std::filesystem::path below them. Every conversion keeps the text exactly, surrogate
// pairs included.
//
// Pure: no I/O. Safe to call from any thread.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include <QString>

namespace qevra::ui {

inline std::u16string ToU16(const QString& text) {
  return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                        static_cast<std::size_t>(text.size()));
}

inline QString ToQString(std::u16string_view text) {
  return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

// A std::u16string converts to both a view and a path; this picks the text.
inline QString ToQString(const std::u16string& text) {
  return ToQString(std::u16string_view(text));
}

// A path's text as the file system names it (UTF-8 file names on Linux, UTF-16 on
// Windows).
inline QString ToQString(const std::filesystem::path& path) {
  return ToQString(std::u16string_view(path.u16string()));
}

inline std::filesystem::path ToPath(const QString& text) {
  return std::filesystem::path(ToU16(text));
}

}  // namespace qevra::ui
