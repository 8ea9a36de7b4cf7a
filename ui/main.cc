// ui/main.cc
//
// The program's entry. It takes no arguments of its own (Qt's are left to Qt), chooses
// the window system (ui/platform.h), opens the main menu in the working folder and runs
// the event loop until a confirmed exit. A run of a file tool that is still going
// finishes the file in hand before the process ends.
#include <string>
#include <vector>

#include <QApplication>
#include <QWidget>

#include "ui/accessibility.h"
#include "ui/background.h"
#include "ui/main_menu.h"
#include "ui/platform.h"
#include "ui/widgets.h"

int main(int argc, char** argv) {
  // On a Wayland desktop, X11 through XWayland, unless the user chose otherwise.
  std::string platform;
  std::vector<char*> args = qevra::ui::ArgumentsWithPlatform(argc, argv, platform);
  int args_count = static_cast<int>(args.size()) - 1;
  QApplication app(args_count, args.data());
  qevra::ui::InstallAccessibleRoles();
  qevra::ui::UseJapaneseDefaultFont();
  qevra::ui::UseJapaneseQtTexts();  // Qt's own dialogs and buttons

  const std::unique_ptr<QWidget> menu = qevra::ui::MakeMainMenu(qevra::ui::MenuEnvironment{});
  if (menu == nullptr) {
    return 1;  // the key stamp could not be used; its message has been shown
  }
  menu->show();
  const int status = QApplication::exec();
  qevra::ui::ToolThreads().waitForDone();
  return status;
}
