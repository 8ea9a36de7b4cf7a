// ui/platform.h
//
// Which of Qt's window-system plugins the program runs on. On a Wayland desktop a native
// Wayland client cannot place its windows or keep them above others, and the menu, the
// tool windows and their results would be put anywhere and hidden behind each other;
// through XWayland they behave as on X11. So where an X display is there and the user
// has chosen no plugin, the program asks for X11 ("xcb"), with Wayland as the fallback
// when the X server cannot be reached. No Qt, no I/O but the environment.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qevra::ui {

// What decides the choice. Empty strings stand for unset or empty variables.
struct PlatformEnvironment {
  std::string qt_qpa_platform;     // QT_QPA_PLATFORM: the user's choice
  bool platform_argument = false;  // "-platform" (or "--platform") on the command line
  std::string display;             // DISPLAY: an X server (XWayland on a Wayland desktop)
  std::string wayland_display;     // WAYLAND_DISPLAY: a Wayland compositor
};

// The plugin list to hand Qt ("xcb", or "xcb;wayland" on a Wayland desktop), or nullopt
// to keep the user's choice or Qt's own: when QT_QPA_PLATFORM is set, when "-platform"
// was given, or when there is no X display.
std::optional<std::string> ChoosePlatform(const PlatformEnvironment& env);

// The environment of this process and its command line (on Windows nothing of it: Qt's
// own plugin is the only one there).
PlatformEnvironment CurrentPlatformEnvironment(int argc, char** argv);

// The command line to hand QApplication: `argv` with "-platform <choice>" after the
// program's name when ChoosePlatform chose one, else `argv` as it is. The pointers stay
// valid as long as `storage` does.
std::vector<char*> ArgumentsWithPlatform(int argc, char** argv, std::string& storage);

}  // namespace qevra::ui
