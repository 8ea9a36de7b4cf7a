// ui/platform.cc
//
// The choice of Qt's window-system plugin from the environment and the command line,
// made before the application starts.
#include "ui/platform.h"

#include <cstdlib>
#include <string_view>

namespace qevra::ui {
namespace {

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

}  // namespace

std::optional<std::string> ChoosePlatform(const PlatformEnvironment& env) {
  if (!env.qt_qpa_platform.empty() || env.platform_argument || env.display.empty()) {
    return std::nullopt;
  }
  return env.wayland_display.empty() ? "xcb" : "xcb;wayland";
}

PlatformEnvironment CurrentPlatformEnvironment(int argc, char** argv) {
  PlatformEnvironment env{.qt_qpa_platform = Variable("QT_QPA_PLATFORM"),
                          .display = Variable("DISPLAY"),
                          .wayland_display = Variable("WAYLAND_DISPLAY")};
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    env.platform_argument = env.platform_argument || arg == "-platform" || arg == "--platform";
  }
  return env;
}

std::vector<char*> ArgumentsWithPlatform(int argc, char** argv, std::string& storage) {
  std::vector<char*> args(argv, argv + argc);
  const std::optional<std::string> choice = ChoosePlatform(CurrentPlatformEnvironment(argc, argv));
  if (choice.has_value() && argc > 0) {
    // "-platform", a NUL, then the choice: two strings in one buffer that never grows.
    storage = std::string("-platform") + '\0' + *choice;
    args.insert(args.begin() + 1, {storage.data(), storage.data() + sizeof("-platform")});
  }
  args.push_back(nullptr);  // argv[argc] is a null pointer, as C's own
  return args;
}

}  // namespace qevra::ui
