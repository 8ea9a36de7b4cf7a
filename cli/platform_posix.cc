// cli/platform_posix.cc
//
// Linux: arguments and names are bytes, the output is UTF-8, and the interrupt signals are
// turned into a call on a thread of their own through a pipe (the handler itself may do
// nothing but write a byte).
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <thread>
#include <utility>

#include "cli/platform.h"

namespace qevra::cli {
namespace {

namespace fs = std::filesystem;

int interrupt_pipe[2] = {-1, -1};

void OnSignal(int /*signal*/) {
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(interrupt_pipe[1], &byte, 1);
  errno = saved;
}

// The length of the valid UTF-8 character at the start of `s`, or 0.
std::size_t Utf8Length(std::string_view s) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  char32_t c = 0;
  if (lead < 0x80) {
    return 1;
  }
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    c = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    c = lead & 0x07;
  } else {
    return 0;
  }
  if (s.size() < length) {
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) {
      return 0;
    }
    c = (c << 6) | (byte(i) & 0x3F);
  }
  const bool overlong = (length == 3 && c < 0x800) || (length == 4 && c < 0x10000);
  const bool surrogate = c >= 0xD800 && c <= 0xDFFF;
  return overlong || surrogate || c > 0x10FFFF ? 0 : length;
}

}  // namespace

std::vector<fs::path> Arguments(int argc, char** argv) {
  std::vector<fs::path> args;
  for (int i = 1; i < argc; ++i) {
    args.emplace_back(argv[i]);
  }
  return args;
}

fs::path ProgramFolder() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : self.parent_path();
}

PathText TextOfPath(const fs::path& path) {
  const std::string& bytes = path.native();
  PathText out;
  bool valid = true;
  std::string_view rest = bytes;
  while (!rest.empty()) {
    const std::size_t n = Utf8Length(rest);
    if (n == 0) {
      out.text += "\xEF\xBF\xBD";  // U+FFFD
      rest.remove_prefix(1);
      valid = false;
    } else {
      out.text.append(rest.substr(0, n));
      rest.remove_prefix(n);
    }
  }
  if (!valid) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const char c : bytes) {
      const auto b = static_cast<unsigned char>(c);
      hex += kDigits[b >> 4];
      hex += kDigits[b & 0xF];
    }
    out.hex = std::move(hex);
  }
  return out;
}

std::string TextOfArgument(const fs::path& argument) {
  return argument.native();
}

fs::path PathOfName(std::string_view name) {
  return fs::path(std::string(name));
}

void Write(Stream stream, std::string_view text) {
  const int fd = stream == Stream::kOut ? STDOUT_FILENO : STDERR_FILENO;
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return;  // a closed pipe: nothing more can be said there
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

bool ErrorIsTerminal() {
  return ::isatty(STDERR_FILENO) == 1;
}

std::string ReadStandardInput() {
  std::string all;
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return all;
    }
    all.append(buffer, static_cast<std::size_t>(n));
  }
}

void OnInterrupt(std::function<void()> on_interrupt) {
  if (::pipe2(interrupt_pipe, O_CLOEXEC) != 0) {
    return;
  }
  std::thread([on_interrupt = std::move(on_interrupt)] {
    char byte = 0;
    while (::read(interrupt_pipe[0], &byte, 1) < 0 && errno == EINTR) {
    }
    on_interrupt();
  }).detach();
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
  // A reader that went away (`| head`) ends the output, not the run.
  ::signal(SIGPIPE, SIG_IGN);
}

}  // namespace qevra::cli
