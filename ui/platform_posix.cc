// ui/platform_posix.cc
//
// The environment that decides the window-system plugin on Linux and other Unix desktops.
#include <cstdlib>
#include <string_view>

#include "ui/platform.h"

namespace qevra::ui {
namespace {

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

}  // namespace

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

}  // namespace qevra::ui
