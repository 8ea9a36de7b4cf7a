// ui/platform.cc
//
// The choice of the window-system plugin, and the command line that hands it to Qt.
#include "ui/platform.h"

namespace qevra::ui {

std::optional<std::string> ChoosePlatform(const PlatformEnvironment& env) {
  if (!env.qt_qpa_platform.empty() || env.platform_argument || env.display.empty()) {
    return std::nullopt;
  }
  return env.wayland_display.empty() ? "xcb" : "xcb;wayland";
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
