// tests/ui/keyboard_test.cc
//
// Every window used from the keyboard alone: Tab goes from button to button, Space,
// Enter and Return press the button in focus, and Escape closes every tool window but a
// running one, the help viewers and the text-entry window. In the text box Tab types a
// tab and Ctrl+Tab leaves it.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTextCursor>

#include "formats/outcome.h"
#include "jobs/encrypt_job.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/screen_text.h"
#include "ui/background.h"
#include "ui/file_tool.h"
#include "ui/main_menu.h"
#include "ui/qt_text.h"
#include "ui/text_entry_tool.h"
#include "ui/viewer.h"
#include "ui/widgets.h"

namespace qevra::ui {
namespace {

using namespace Qt::Literals::StringLiterals;
using testing_support::ScreenText;
using testing_support::TempDir;
using testing_support::WindowsTitled;
using testing_support::WriteFile;
namespace fs = std::filesystem;

constexpr std::string_view kStamp = "20240102030405";
constexpr core::CipherParams kCipher = {.tobisu = 17, .rtnum = 250};

// The keys that press a button.
constexpr struct {
  const char* name;
  Qt::Key key;
} kPressKeys[] = {{"Space", Qt::Key_Space}, {"Return", Qt::Key_Return}, {"Enter", Qt::Key_Enter}};

// What the menu did through its environment.
struct Recorder {
  int questions = 0;
  int chooser_calls = 0;
  std::vector<std::string> opened;  // tools, in order
};

MenuEnvironment EnvironmentFor(const fs::path& conf, Recorder& r) {
  MenuEnvironment env;
  env.conf_dir = conf;
  env.ask_yes_no = [&r](QWidget*, const QString&, const QString&) {
    ++r.questions;
    return false;  // stay
  };
  env.choose_folder = [&r](QWidget*) {
    ++r.chooser_calls;
    return QString();
  };
  env.show_error = [](const QString&, const QString&) {};
  const auto recorder = [&r](std::string tool) {
    return [&r, tool](const std::string&, const std::filesystem::path&) -> QWidget* {
      r.opened.push_back(tool);
      return nullptr;
    };
  };
  env.single_file_encrypt = recorder("single-file encryption");
  env.batch_encrypt = recorder("batch encryption");
  env.batch_decrypt = recorder("batch decryption");
  env.text_entry = recorder("text entry");
  return env;
}

bool Activate(QWidget* window) {
  window->activateWindow();
  return QTest::qWaitForWindowActive(window);
}

// Presses `key` on whatever has the keyboard focus.
void Press(Qt::Key key) {
  QTest::keyClick(QApplication::focusWidget(), key);
}

QPushButton* VisibleButton(QWidget* window, const QString& text) {
  for (QPushButton* button : window->findChildren<QPushButton*>()) {
    if (button->text() == text && button->isVisible()) {
      return button;
    }
  }
  return nullptr;
}

int CloseWindowsTitled(const QString& title) {
  const QList<QWidget*> windows = WindowsTitled(title);
  for (QWidget* w : windows) {
    w->close();
  }
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return static_cast<int>(windows.size());
}

}  // namespace

class KeyboardTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() { UseJapaneseDefaultFont(); }

  void cleanup() { QVERIFY(qevra::testing_support::CloseAllWindows()); }

  // Tab goes through the eight buttons in reading order and comes round again; each
  // one, in focus, does its work on Space, Return and Enter.
  void MenuButtonsAreTabbedToAndPressed() {
    const TempDir dir;
    const fs::path conf = dir.path() / "conf";
    fs::create_directory(conf);
    WriteFile(conf, "tt.hed", kStamp);
    WriteFile(conf, "readme.txt", "操作");
    WriteFile(conf, "texteditor.txt", "注意");
    Recorder r;
    const std::unique_ptr<QWidget> menu = MakeMainMenu(EnvironmentFor(conf, r));
    QVERIFY(menu != nullptr);
    menu->show();
    QVERIFY(Activate(menu.get()));

    // How many times each button's work has been done so far.
    int instructions = 0;
    int notes = 0;
    const auto opened = [&r](const std::string& tool) {
      return static_cast<int>(std::count(r.opened.begin(), r.opened.end(), tool));
    };
    const struct {
      const char* rule;
      QString text;
      QPoint position;
      std::function<int()> done;
    } cases[] = {
        {"operating instructions",
         u"操作方法"_s,
         {30, 20},
         [&] { return instructions += CloseWindowsTitled(u"操作方法"_s); }},
        {"source-file notes",
         u"元データファイルの作成"_s,
         {194, 20},
         [&] { return notes += CloseWindowsTitled(u"テキストエディタ使用上の注意"_s); }},
        {"initial folder",
         u"初期表示フォルダーの変更"_s,
         {420, 20},
         [&] { return r.chooser_calls; }},
        {"batch encryption",
         u"ファイルを選ぶ"_s,
         {60, 140},
         [&] { return opened("batch encryption"); }},
        {"single-file encryption",
         u"エラー内容を確認\n(1つのファイルを選ぶ)"_s,
         {60, 240},
         [&] { return opened("single-file encryption"); }},
        {"text entry", u"キーボードから入力"_s, {60, 340}, [&] { return opened("text entry"); }},
        {"batch decryption",
         u"ファイルを選ぶ"_s,
         {390, 160},
         [&] { return opened("batch decryption"); }},
        {"exit", u"終了"_s, {600, 400}, [&] { return r.questions; }},
    };
    for (int round = 0; round < 2; ++round) {  // the second round: Tab wraps around
      for (const auto& c : cases) {
        auto* focus = qobject_cast<QPushButton*>(QApplication::focusWidget());
        CHECK_ROW(focus != nullptr, c.rule);
        CHECK_ROW(focus->text() == c.text && focus->pos() == c.position, c.rule);
        if (round == 0) {
          int want = 0;
          for (const auto& k : kPressKeys) {
            Press(k.key);
            QVERIFY2(c.done() == ++want,
                     qPrintable(QString::fromUtf8(c.rule) + u" by "_s + QString::fromUtf8(k.name)));
            CHECK_ROW(Activate(menu.get()), c.rule);  // a viewer may have taken it
            CHECK_ROW(QApplication::focusWidget() == focus, c.rule);
          }
        }
        Press(Qt::Key_Tab);
      }
    }
    QVERIFY(menu->isVisible());  // the exit question was answered no each time
  }

  // Escape closes a tool window on every opening screen, as its close control does: where
  // it has a run button, without running.
  void EscapeClosesEveryOpeningScreen() {
    const TempDir dir;
    const fs::path file = WriteFile(dir, "a.txt", "a");
    const struct {
      const char* rule;
      std::function<QWidget*()> open;
      QStringList screen;
      bool closes;
    } cases[] = {
        {"nothing chosen",
         [] { return OpenBatchEncryptTool(kCipher, {}); },
         {u""_s, u"Error"_s, u""_s, u"中断されました"_s, u"[終了]"_s},
         true},
        {"too many files",
         [&] { return OpenBatchEncryptTool(kCipher, std::vector<fs::path>(101, file)); },
         {u""_s, u"Error"_s, u"ファイル数エラー"_s, u"同時選択は100ファイルまでです"_s,
          u"[終了]"_s},
         true},
        {"not an an_ file",
         [&] { return OpenBatchDecryptTool(kCipher, {file}); },
         {u""_s, u"Error"_s, u""_s, u"anファイルではありません"_s, u"[終了]"_s},
         true},
        {"batch count screen",
         [&] {
           return OpenBatchEncryptTool(kCipher, {file, file});
         },
         {u"\n"_s, u"選択された2ファイルを暗号化します"_s, u"[暗号化実行]"_s},
         true},
        {"single-file screen",
         [&] { return OpenSingleEncryptTool(kCipher, file, "2024-01-02_03-04-05"); },
         {u""_s, u"ファイル名：a"_s, u"ファイルタイプ：テキストファイル"_s, u""_s,
          u"[暗号化実行]"_s},
         true},
        {"batch decryption, one an_ file",
         [&] {
           return OpenBatchDecryptTool(kCipher, {dir.path() / "an_a_2024-01-02_03-04-05.txt"});
         },
         {u""_s, u"ファイル名：an_a_2024-01-02_03-04-05"_s, u"ファイルタイプ：テキストファイル"_s,
          u"[復号化実行]"_s},
         true},
    };
    for (const auto& c : cases) {
      const QPointer<QWidget> window = c.open();
      CHECK_ROW(Activate(window), c.rule);
      CHECK_ROW(ScreenText(window) == c.screen, c.rule);
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      CHECK_ROW(window.isNull() == c.closes, c.rule);
      if (!window.isNull()) {
        CHECK_ROW(ScreenText(window) == c.screen, c.rule);  // not run either
        window->close();
      }
      CHECK_ROW(ToolThreads().waitForDone(30000), c.rule);
      CHECK_ROW(testing_support::FileNames(dir) == std::vector<std::string>{"a.txt"}, c.rule);
    }
  }

  // The help viewers and the text-entry window close with Escape; the entry window
  // writes nothing, whatever it holds.
  void EscapeClosesTheViewersAndTheEntryWindow() {
    const TempDir dir;
    const fs::path conf = dir.path() / "conf";
    fs::create_directory(conf);
    WriteFile(conf, "readme.txt", "操作");
    WriteFile(conf, "texteditor.txt", "注意");
    const struct {
      const char* rule;
      std::function<QWidget*()> open;
    } cases[] = {
        {"operating instructions", [&] { return OpenOperatingInstructions(conf); }},
        {"source-file notes", [&] { return OpenSourceFileNotes(conf); }},
        {"text entry",
         [&] {
           QWidget* entry = OpenTextEntryTool(kCipher, dir.path());
           entry->findChild<QLineEdit*>()->setText(u"memo"_s);
           entry->findChild<QPlainTextEdit*>()->setPlainText(u"text"_s);
           return entry;
         }},
    };
    for (const auto& c : cases) {
      const QPointer<QWidget> window = c.open();
      CHECK_ROW(window != nullptr && Activate(window), c.rule);
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      CHECK_ROW(window.isNull(), c.rule);
      CHECK_ROW(testing_support::FileNames(dir) == std::vector<std::string>{"conf"}, c.rule);
    }
  }

  // In the text box Tab and Shift+Tab stay in the text (a text holds tabs); Ctrl+Tab goes
  // on to the next widget, round to the name entry, and Ctrl+Shift+Tab back to "暗号化".
  void TabTypesATabAndCtrlTabLeavesTheTextBox() {
    const TempDir dir;
    const QPointer<QWidget> entry = OpenTextEntryTool(kCipher, dir.path());
    QVERIFY(Activate(entry));
    auto* box = entry->findChild<QPlainTextEdit*>();
    auto* name = entry->findChild<QLineEdit*>();
    QPushButton* encrypt = VisibleButton(entry, u"暗号化"_s);
    const struct {
      const char* rule;
      Qt::Key key;
      Qt::KeyboardModifiers modifiers;
      QWidget* lands;  // where the focus is afterwards
      QString text;    // the box's text afterwards
    } cases[] = {
        {"Tab", Qt::Key_Tab, Qt::NoModifier, box, u"a\t"_s},
        {"Ctrl+Tab", Qt::Key_Tab, Qt::ControlModifier, name, u"a\t"_s},
        {"Ctrl+Shift+Tab", Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, encrypt,
         u"a\t"_s},
        {"Ctrl+Backtab", Qt::Key_Backtab, Qt::ControlModifier, encrypt, u"a\t"_s},
    };
    for (const auto& c : cases) {
      box->setPlainText(u"a"_s);
      box->moveCursor(QTextCursor::End);
      box->setFocus();
      QTest::keyClick(box, c.key, c.modifiers);
      CHECK_ROW(QApplication::focusWidget() == c.lands, c.rule);
      CHECK_ROW(box->toPlainText() == (c.lands == box ? c.text : u"a"_s), c.rule);
    }
  }

  // A whole run from the keyboard: Return on the run button, then the close button of
  // the result takes the focus, so Return or Escape closes the window.
  void RunsAndClosesAToolWithKeysAlone() {
    const TempDir dir;
    const fs::path file = WriteFile(dir, "a.txt", "a");
    for (const Qt::Key close_key : {Qt::Key_Return, Qt::Key_Escape}) {
      const QPointer<QWidget> window = OpenBatchEncryptTool(kCipher, {file});
      QVERIFY(Activate(window));
      QCOMPARE(QApplication::focusWidget(), VisibleButton(window, u"暗号化実行"_s));
      Press(Qt::Key_Return);
      // Running: the result has not been handed back yet, and Escape does nothing.
      QTest::keyClick(window, Qt::Key_Escape);
      QCOMPARE(ScreenText(window), QStringList({u"\n"_s, u"実行中..."_s, u"1 / 1\u3000a.txt"_s}));
      QVERIFY(window->isVisible());
      QVERIFY(QTest::qWaitFor([&] { return VisibleButton(window, u"終了"_s) != nullptr; }));
      QCOMPARE(ScreenText(window), QStringList({u"\n"_s, u"正常終了"_s, u"[詳細]"_s, u"[終了]"_s}));
      QVERIFY(Activate(window));
      QCOMPARE(QApplication::focusWidget(), VisibleButton(window, u"終了"_s));
      Press(Qt::Key_Backtab);  // "詳細" is on its left
      QCOMPARE(QApplication::focusWidget(), VisibleButton(window, u"詳細"_s));
      Press(Qt::Key_Tab);
      QCOMPARE(QApplication::focusWidget(), VisibleButton(window, u"終了"_s));
      Press(close_key);
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      QVERIFY(window.isNull());
    }
  }

  // A window runs once, however often its run button is pressed: hidden, it keeps the
  // focus while nothing else can take it, so a second Space or Return reaches it.
  void ASecondPressDoesNotRunAgain() {
    const TempDir dir;
    const fs::path file = WriteFile(dir, "a.txt", "a");
    const QPointer<QWidget> window = OpenBatchEncryptTool(kCipher, {file});
    QVERIFY(Activate(window));
    QPushButton* run = VisibleButton(window, u"暗号化実行"_s);
    Press(Qt::Key_Return);
    QVERIFY(run->isHidden());
    run->click();  // as a key on the hidden button does
    QVERIFY(QTest::qWaitFor([&] { return VisibleButton(window, u"終了"_s) != nullptr; }));
    QVERIFY(ToolThreads().waitForDone(30000));
    QCoreApplication::processEvents();
    QCOMPARE(ScreenText(window), QStringList({u"\n"_s, u"正常終了"_s, u"[詳細]"_s, u"[終了]"_s}));
    QCOMPARE(testing_support::FileNames(dir).size(), std::size_t{3});  // a.txt, an_, ge_
  }

  // A result that comes while the user types in another window is shown on top but does
  // not take the keyboard: the keys go on into the entry window, and the result stays
  // until the user turns to it, when its close button has the focus. Each tool gets a
  // run long enough to be going when the user turns away.
  void AResultLeavesTheKeyboardWhereTheUserTypes() {
    const TempDir dir;
    std::vector<fs::path> plain;
    std::vector<fs::path> encrypted;
    for (int i = 0; i < 100; ++i) {
      plain.push_back(WriteFile(dir, "f" + std::to_string(i) + ".txt", std::string(2000, 'x')));
    }
    const fs::path an_dir = dir.path() / "an";
    fs::create_directory(an_dir);
    for (const fs::path& file : plain) {
      const fs::path copy = an_dir / file.filename();
      fs::copy_file(file, copy);
      QVERIFY(jobs::EncryptFile(copy, {.cipher = kCipher, .run_stamp = "2024-01-02_03-04-05"})
                  .outcome == formats::Outcome::kDone);
      encrypted.push_back(an_dir / ("an_" + copy.stem().string() + "_2024-01-02_03-04-05.txt"));
    }
    // A text file of a quarter gigabyte (a hole on disk): read to its end, then too long.
    const fs::path huge = WriteFile(dir, "huge.txt", "");
    fs::resize_file(huge, std::uintmax_t{1} << 28);

    const struct {
      const char* rule;
      std::function<QWidget*()> open;
    } kCases[] = {
        {"batch encryption", [&] { return OpenBatchEncryptTool(kCipher, plain); }},
        {"batch decryption", [&] { return OpenBatchDecryptTool(kCipher, encrypted); }},
        {"single-file encryption",
         [&] { return OpenSingleEncryptTool(kCipher, huge, "2024-01-02_03-04-05"); }},
    };
    for (const auto& c : kCases) {
      const QPointer<QWidget> tool = c.open();
      QVERIFY2(Activate(tool), c.rule);
      Press(Qt::Key_Return);  // runs
      const QPointer<QWidget> entry = OpenTextEntryTool(kCipher, dir.path());
      QVERIFY2(Activate(entry), c.rule);
      auto* box = entry->findChild<QPlainTextEdit*>();
      box->setFocus();
      QVERIFY2(VisibleButton(tool, u"終了"_s) == nullptr, c.rule);  // the result comes later
      QVERIFY2(QTest::qWaitFor([&] { return VisibleButton(tool, u"終了"_s) != nullptr; }, 120000),
               c.rule);
      QVERIFY2(QApplication::activeWindow() == entry.data(), c.rule);
      QVERIFY2(QApplication::focusWidget() == box, c.rule);
      for (const Qt::Key key : {Qt::Key_A, Qt::Key_Space, Qt::Key_B, Qt::Key_Return}) {
        Press(key);
      }
      QVERIFY2(box->toPlainText() == u"a b\n"_s, c.rule);
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      QVERIFY2(!tool.isNull() && tool->isVisible(), c.rule);
      QVERIFY2(Activate(tool), c.rule);
      QVERIFY2(QApplication::focusWidget() == VisibleButton(tool, u"終了"_s), c.rule);
      tool->close();
      entry->close();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }

  // The entry window: Tab goes from the name to the "暗号化" button and Space presses it;
  // the result window that follows closes with Escape.
  void TextEntryWindowFromTheKeyboard() {
    const TempDir dir;
    const QPointer<QWidget> entry = OpenTextEntryTool(kCipher, dir.path());
    QVERIFY(Activate(entry));
    auto* name = entry->findChild<QLineEdit*>();
    QCOMPARE(QApplication::focusWidget(), name);
    QTest::keyClicks(name, u"memo"_s);
    Press(Qt::Key_Tab);
    auto* encrypt = qobject_cast<QPushButton*>(QApplication::focusWidget());
    QVERIFY(encrypt != nullptr);
    QCOMPARE(encrypt->text(), u"暗号化"_s);
    Press(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), entry->findChild<QPlainTextEdit*>());
    QInputMethodEvent typed;  // Japanese comes from the input method, not as key presses
    typed.setCommitString(u"あいう"_s);
    QCoreApplication::sendEvent(QApplication::focusWidget(), &typed);
    Press(Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), encrypt);
    Press(Qt::Key_Space);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(entry.isNull());

    const QList<QWidget*> results = WindowsTitled(u"暗号化"_s);
    QCOMPARE(results.size(), 1);
    const QPointer<QWidget> result = results.front();
    QCOMPARE(ScreenText(result),
             QStringList({u""_s, u"正常終了"_s, u"保存先："_s + ToQString(dir.path()),
                          u"[フォルダーを開く]"_s, u"[終了]"_s}));
    QVERIFY(Activate(result));
    QCOMPARE(QApplication::focusWidget(), VisibleButton(result, u"終了"_s));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(result.isNull());
  }
};

}  // namespace qevra::ui

QTEST_MAIN(qevra::ui::KeyboardTest)
#include "keyboard_test.moc"
