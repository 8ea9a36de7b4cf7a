// ui/main.cc
//
// The program's entry. Its arguments, after Qt's own options, are files to open (a path
// that begins with "-" goes after "--"; ui/given_files.h). It chooses the window system
// (ui/platform.h). One Qevra runs per user and working folder: a later start hands its
// files to the running one and ends (ui/single_instance.h). The first opens the main menu
// in the working folder, then the tool for its files, and runs the event loop until a
// confirmed exit. A run of a file tool that is still going finishes the file in hand
// before the process ends.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QApplication>
#include <QStringList>
#include <QWidget>

#include "core/user_folder.h"
#include "ui/accessibility.h"
#include "ui/background.h"
#include "ui/given_files.h"
#include "ui/main_menu.h"
#include "ui/platform.h"
#include "ui/single_instance.h"
#include "ui/widgets.h"

namespace {

// How long a later start waits for the running Qevra to take its files.
constexpr std::chrono::seconds kHandOverPatience{15};

// Shows the menu in front of the user's other windows.
void RaiseMenu(QWidget* menu) {
  menu->showNormal();
  menu->raise();
  menu->activateWindow();
}

}  // namespace

int main(int argc, char** argv) {
  // Qt reads only what comes before "--": after it, every argument is a path.
  int qt_argc = 1;
  while (qt_argc < argc && std::string_view(argv[qt_argc]) != "--") {
    ++qt_argc;
  }
  QStringList after_dashes;
  for (int i = qt_argc; i < argc; ++i) {
    after_dashes << QString::fromLocal8Bit(argv[i]);
  }
  // On a Wayland desktop, X11 through XWayland, unless the user chose otherwise.
  std::string platform;
  std::vector<char*> qt_args = qevra::ui::ArgumentsWithPlatform(qt_argc, argv, platform);
  int qt_args_count = static_cast<int>(qt_args.size()) - 1;
  QApplication app(qt_args_count, qt_args.data());
  qevra::ui::InstallAccessibleRoles();
  // An installed copy on Windows works in the user's own folder (see core/user_folder.h).
  qevra::core::EnterUserFolder(QCoreApplication::applicationDirPath().toStdU16String());
  QStringList args;  // what Qt left of its part
  for (int i = 1; i < qt_args_count; ++i) {
    args << QString::fromLocal8Bit(qt_args[static_cast<std::size_t>(i)]);
  }
  const std::filesystem::path working_folder = std::filesystem::current_path();
  const qevra::ui::CommandLine command_line =
      qevra::ui::ParseCommandLine(args + after_dashes, working_folder);
  if (!command_line.unknown_options.isEmpty()) {
    std::fprintf(
        stderr,
        "qevra: unknown option %s (a file whose name begins with \"-\" goes after \"--\")\n",
        qPrintable(command_line.unknown_options.front()));
    return 2;
  }

  qevra::ui::StartClaim claim = qevra::ui::ClaimOrHandOver(
      qevra::ui::InstanceSocket(working_folder), command_line.paths, kHandOverPatience);
  if (claim.role == qevra::ui::StartRole::kHandedOver) {
    return 0;
  }
  if (claim.role == qevra::ui::StartRole::kNoAnswer) {
    std::fprintf(stderr, "qevra: the Qevra running in this folder does not answer\n");
    return 1;
  }

  qevra::ui::UseJapaneseDefaultFont();
  qevra::ui::UseJapaneseQtTexts();  // Qt's own dialogs and buttons

  qevra::ui::OpenOnPanel open_on_panel;
  qevra::ui::MenuEnvironment env;
  env.offer_open_on_panel = [&](qevra::ui::OpenOnPanel open) { open_on_panel = std::move(open); };
  const std::unique_ptr<QWidget> menu = qevra::ui::MakeMainMenu(env);
  if (menu == nullptr) {
    return 1;  // the key stamp could not be used; its message has been shown
  }
  menu->show();
  if (claim.role == qevra::ui::StartRole::kFirst) {
    const bool listens =
        qevra::ui::Listen(claim.instance, [&](std::vector<std::filesystem::path> paths) {
          RaiseMenu(menu.get());
          qevra::ui::OpenGivenFiles(menu.get(), open_on_panel, qevra::ui::SortGivenFiles(paths));
        });
    if (!listens) {
      std::fprintf(stderr, "qevra: later starts in this folder cannot reach this one\n");
    }
  }
  if (!command_line.paths.empty()) {
    qevra::ui::OpenGivenFiles(menu.get(), open_on_panel,
                              qevra::ui::SortGivenFiles(command_line.paths));
  }
  const int status = QApplication::exec();
  qevra::ui::ToolThreads().waitForDone();
  return status;
}
