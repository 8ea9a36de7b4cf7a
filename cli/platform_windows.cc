// cli/platform_windows.cc
//
// Windows: the arguments come from the wide command line, names from standard input are
// UTF-8, and the output goes to a console as UTF-16 (so that cmd.exe shows Japanese names
// whatever its code page) and anywhere else as UTF-8.
#include <windows.h>
// After windows.h:
#include <io.h>
#include <shellapi.h>

#include <cstdio>
#include <mutex>
#include <utility>

#include "cli/platform.h"
#include "formats/text_codecs.h"

namespace qevra::cli {
namespace {

namespace fs = std::filesystem;

// Set by OnInterrupt before the handler is registered, and read from the thread Windows runs the
// handler on.
std::function<void()>* interrupt_call = nullptr;
// Runs the callback at most once, however many console events arrive.
std::once_flag interrupt_once;

BOOL WINAPI OnConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
      if (interrupt_call != nullptr) {
        std::call_once(interrupt_once, *interrupt_call);
      }
      // TRUE marks the event handled, so Ctrl+C and Ctrl+Break do not reach the default handler
      // that ends the process; FALSE passes any other event on.
      return TRUE;
    default:
      return FALSE;
  }
}

HANDLE HandleOf(Stream stream) {
  return GetStdHandle(stream == Stream::kOut ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  // GetConsoleMode succeeds only on a console, so a redirected file or pipe counts as not one.
  return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode);
}

std::wstring Wide(std::string_view utf8) {
  if (utf8.empty()) {
    return {};
  }
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
  return wide;
}

}  // namespace

std::vector<fs::path> Arguments(int /*argc*/, char** /*argv*/) {
  int count = 0;
  // The wide command line is read instead of argv so that no character is lost to the code page;
  // entry 0 is the program itself and is skipped.
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<fs::path> args;
  if (wide == nullptr) {
    return args;
  }
  for (int i = 1; i < count; ++i) {
    args.emplace_back(std::wstring(wide[i]));
  }
  LocalFree(wide);
  return args;
}

fs::path ProgramFolder() {
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    // A name that does not fit makes GetModuleFileNameW return the buffer size, so the buffer
    // doubles, 260 to 520 and on, until n comes back smaller.
    const DWORD n = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    if (n == 0) {
      return {};
    }
    if (n < name.size()) {
      name.resize(n);
      return fs::path(name).parent_path();
    }
    name.resize(name.size() * 2);
  }
}

PathText TextOfPath(const fs::path& path) {
  const std::wstring& units = path.native();
  PathText out;
  bool valid = true;
  for (std::size_t i = 0; i < units.size(); ++i) {
    // A high surrogate followed by a low one joins into one code point: D83D DE00 gives 0x10000 +
    // (0x3D << 10) + 0x200 = 0x1F600.
    const char32_t c = units[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      formats::AppendUtf8(0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00), out.text);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      formats::AppendUtf8(0xFFFD, out.text);
      valid = false;
    } else {
      formats::AppendUtf8(c, out.text);
    }
  }
  if (!valid) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    // Every unit of the path becomes four lowercase hex digits, most significant first, so 0xD800
    // gives d800 and the exact name can be rebuilt.
    for (const wchar_t unit : units) {
      for (int shift = 12; shift >= 0; shift -= 4) {
        hex += kDigits[(unit >> shift) & 0xF];
      }
    }
    out.hex = std::move(hex);
  }
  return out;
}

std::string TextOfArgument(const fs::path& argument) {
  return TextOfPath(argument).text;
}

fs::path PathOfName(std::string_view name) {
  return fs::path(Wide(name));
}

void Write(Stream stream, std::string_view text) {
  const HANDLE handle = HandleOf(stream);
  if (IsConsole(handle)) {
    const std::wstring wide = Wide(text);
    DWORD wrote = 0;
    WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &wrote, nullptr);
    return;
  }
  // WriteFile may take only part of the text; the loop sends the rest, and stops on an error or a
  // zero-byte write rather than spin.
  while (!text.empty()) {
    DWORD wrote = 0;
    if (!WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &wrote, nullptr) ||
        wrote == 0) {
      return;
    }
    text.remove_prefix(wrote);
  }
}

// A console that takes the progress line's escape to clear the rest of a line; an older
// one that does not gets no progress line.
bool ErrorIsTerminal() {
  const HANDLE handle = HandleOf(Stream::kErr);
  DWORD mode = 0;
  if (!IsConsole(handle) || !GetConsoleMode(handle, &mode)) {
    return false;
  }
  // The escape works only with virtual terminal processing; when it is off, turning it on is
  // tried, and a refusal gives false.
  return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
         SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

std::string ReadStandardInput() {
  const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  std::string all;
  char buffer[64 * 1024];
  for (;;) {
    DWORD n = 0;
    // A failed read, as at a closed pipe, or a zero-byte read at end of file ends the input, and
    // what was read so far is returned.
    if (!ReadFile(in, buffer, sizeof buffer, &n, nullptr) || n == 0) {
      return all;
    }
    all.append(buffer, n);
  }
}

void OnInterrupt(std::function<void()> on_interrupt) {
  interrupt_call = new std::function<void()>(std::move(on_interrupt));  // lives to the end
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

}  // namespace qevra::cli
