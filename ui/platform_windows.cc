// ui/platform_windows.cc
//
// On Windows Qt has one window-system plugin, its own. A DISPLAY variable there belongs to
// an X server the user runs for other programs and is no reason to ask for X11, so
// nothing of the environment is taken and Qt keeps its choice.
#include "ui/platform.h"

namespace qevra::ui {

PlatformEnvironment CurrentPlatformEnvironment(int /*argc*/, char** /*argv*/) {
  return {};
}

}  // namespace qevra::ui
