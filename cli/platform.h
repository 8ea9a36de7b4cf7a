// cli/platform.h
//
// What qevra-cli needs from the system, in platform_posix.cc and platform_windows.cc: its
// arguments as paths, its own folder, output in a form the terminal shows, whether
// standard error is a terminal, and Ctrl+C.
//
// No Qt.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qevra::cli {

// The arguments after the program's name, each as the system gave it: bytes on Linux,
// UTF-16 on Windows (read from the wide command line, whatever the code page).
std::vector<std::filesystem::path> Arguments(int argc, char** argv);

// The folder the running program lies in; empty when it cannot be told.
std::filesystem::path ProgramFolder();

// A path as UTF-8 text for the output: each byte (Linux) or lone surrogate (Windows)
// that is not part of a valid character becomes U+FFFD, and `hex` then holds the path's
// own bytes (Linux) or UTF-16 code units (Windows) in hexadecimal.
struct PathText {
  std::string text;
  std::optional<std::string> hex;
};
PathText TextOfPath(const std::filesystem::path& path);

// A text of the program's (an argument compared with "--json" and the like) as UTF-8.
std::string TextOfArgument(const std::filesystem::path& argument);

// A name read from standard input (UTF-8 bytes) as a path.
std::filesystem::path PathOfName(std::string_view name);

enum class Stream { kOut, kErr };

// Writes UTF-8 `text` whole: to a Windows console as UTF-16, elsewhere as its bytes.
void Write(Stream stream, std::string_view text);

// Whether standard error is a terminal that takes the progress line (a console on Windows
// that takes the escape to clear a line).
bool ErrorIsTerminal();

// All of standard input, as bytes.
std::string ReadStandardInput();

// From now on, an interrupt (Ctrl+C, SIGINT, SIGTERM; on Windows Ctrl+C, Ctrl+Break and
// the console closing) calls `on_interrupt` once, on a thread of its own, instead of
// ending the process.
void OnInterrupt(std::function<void()> on_interrupt);

}  // namespace qevra::cli
