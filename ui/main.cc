// ui/main.cc
//
// The program's entry. It takes no arguments of its own (Qt's are left to Qt), opens the
// main menu in the working folder and runs the event loop until a confirmed exit. A run
// of a file tool that is still going finishes the file in hand before the process ends.
#include <QApplication>
#include <QWidget>

#include "core/user_folder.h"
#include "ui/background.h"
#include "ui/main_menu.h"
#include "ui/widgets.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // An installed copy on Windows works in the user's own folder (see core/user_folder.h).
  qevra::core::EnterUserFolder(QCoreApplication::applicationDirPath().toStdU16String());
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
