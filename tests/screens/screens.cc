// tests/screens/screens.cc
//
// Opens one window as the user guide shows it and prints its native window id, in
// decimal, once it has been painted; then waits to be ended. Used by scripts/screens.sh,
// which takes the picture.
//
//   qevra_screens tool-before <file>...   the batch encryption tool on the files
//   qevra_screens tool-after <file>...    the same after its run
//   qevra_screens details <file>...       its "詳細" list after the run
//   qevra_screens decrypt-after <file>... the batch decryption tool after its run
//   qevra_screens text-entry              the entry window with a short text typed
//   qevra_screens text-done               the result window once that text is encrypted
#include <cstdio>
#include <filesystem>
#include <vector>

#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include "core/cipher_params.h"
#include "ui/background.h"
#include "ui/file_tool.h"
#include "ui/qt_text.h"
#include "ui/text_entry_tool.h"
#include "ui/widgets.h"

namespace {

using namespace Qt::Literals::StringLiterals;

constexpr qevra::core::CipherParams kCipher = {.tobisu = 14, .rtnum = 30};

QPushButton* VisibleButton(QWidget* window, const QString& text) {
  for (QPushButton* button : window->findChildren<QPushButton*>()) {
    if (button->text() == text && button->isVisible()) {
      return button;
    }
  }
  return nullptr;
}

// Types `text` into `widget` as an input method hands over Japanese.
void Type(QWidget* widget, const QString& text) {
  widget->setFocus();
  QInputMethodEvent typed;
  typed.setCommitString(text);
  QCoreApplication::sendEvent(widget, &typed);
}

QWidget* Open(const QString& screen, const QStringList& files) {
  std::vector<std::filesystem::path> paths;
  for (const QString& file : files) {
    paths.push_back(qevra::ui::ToPath(file));
  }
  if (screen == u"tool-before"_s || screen == u"tool-after"_s || screen == u"details"_s ||
      screen == u"decrypt-after"_s) {
    const bool decrypt = screen == u"decrypt-after"_s;
    QWidget* tool = decrypt ? qevra::ui::OpenBatchDecryptTool(kCipher, paths)
                            : qevra::ui::OpenBatchEncryptTool(kCipher, paths);
    if (screen == u"tool-before"_s) {
      return tool;
    }
    QPushButton* run = VisibleButton(tool, decrypt ? u"復号化実行"_s : u"暗号化実行"_s);
    if (run == nullptr) {
      return nullptr;
    }
    run->click();
    if (!QTest::qWaitFor([tool] { return VisibleButton(tool, u"終了"_s) != nullptr; }, 60000)) {
      return nullptr;
    }
    if (screen != u"details"_s) {
      return tool;
    }
    VisibleButton(tool, u"詳細"_s)->click();
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (window->isVisible() && window->windowTitle() == u"詳細"_s) {
        return window;
      }
    }
    return nullptr;
  }
  if (screen == u"text-entry"_s || screen == u"text-done"_s) {
    QWidget* entry = qevra::ui::OpenTextEntryTool(kCipher, std::filesystem::current_path());
    Type(entry->findChild<QPlainTextEdit*>(),
         u"来週の打ち合わせは水曜日の午後二時からです。\n資料は前日までに共有してください。"_s);
    Type(entry->findChild<QLineEdit*>(), u"打ち合わせ"_s);
    if (screen == u"text-entry"_s) {
      return entry;
    }
    VisibleButton(entry, u"暗号化"_s)->click();
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (window->isVisible() && window->windowTitle() == u"暗号化"_s) {
        return window;
      }
    }
    return nullptr;
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  qevra::ui::UseJapaneseDefaultFont();
  qevra::ui::UseJapaneseQtTexts();  // Qt's own dialogs and buttons
  QStringList args = QApplication::arguments().mid(1);
  if (args.isEmpty()) {
    std::fputs(
        "usage: qevra_screens tool-before|tool-after|details|decrypt-after|text-entry|text-done "
        "[file...]\n",
        stderr);
    return 2;
  }
  const QString screen = args.takeFirst();
  QWidget* window = Open(screen, args);
  if (window == nullptr || !QTest::qWaitForWindowExposed(window)) {
    std::fputs("qevra_screens: the window did not open\n", stderr);
    return 1;
  }
  QTest::qWait(500);  // let the last paint land
  std::printf("%llu\n", static_cast<unsigned long long>(window->winId()));
  std::fflush(stdout);
  const int status = QApplication::exec();
  qevra::ui::ToolThreads().waitForDone();
  return status;
}
