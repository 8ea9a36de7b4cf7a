// core/file_names.h
//
// File names that the system would not take as they are. Windows opens a device for a
// reserved device name, whatever its extension and letter case ("CON", "nul.txt",
// "Com1.csv"), and drops a final dot or space from a name, so "report.txt." opens
// "report.txt"; a colon names a stream inside another file. POSIX systems take every name
// without a "/" or NUL.
//
// Pure: no I/O, no Qt. Safe to call from any thread.
#pragma once

#include <string_view>

namespace qevra::core {

// Whether the last component `name` is one of Windows's device names: CON, PRN, AUX, NUL,
// COM1 to COM9 or LPT1 to LPT9, in any letter case, alone or followed by a dot and
// anything (the part before the first dot decides, trailing spaces ignored).
bool IsWindowsDeviceName(std::u16string_view name);

// Whether `text` holds no character that Windows refuses in file names: none from U+0001
// to U+001F and none of < > : " | ? *.
bool CanBePartOfWindowsFileName(std::u16string_view text);

// Whether Windows would take `name` (one path component) as the name of a file unchanged:
// CanBePartOfWindowsFileName, not a device name and not ending in a dot or a space.
bool IsPlainWindowsFileName(std::u16string_view name);

// Whether `text` can stand inside a file name on the system the program runs on:
// CanBePartOfWindowsFileName on Windows, always true elsewhere (file_names_posix.cc,
// file_names_windows.cc). "/", backslash and NUL are for the caller to refuse.
bool CanBePartOfFileNameOnThisSystem(std::u16string_view text);

}  // namespace qevra::core
