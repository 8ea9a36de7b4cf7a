// tests/ui/accessibility_test.cc
//
// What the windows expose to assistive technology, read through Qt's accessible
// interfaces (what Qt's AT-SPI bridge hands a screen reader): the menu's buttons by names
// that say what they do, every result as the description of its window and of its
// focused close button, a result that comes at the end of a run as a notification, the
// blank spacer labels out of the tree, the text-entry window's fields with names and no
// frame around them, and the whole key notice.
#include "ui/accessibility.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "tests/support/temp_dir.h"
#include "tests/ui/screen_text.h"
#include "ui/file_tool.h"
#include "ui/key_notice.h"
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

constexpr core::CipherParams kCipher = {.tobisu = 17, .rtnum = 250};

QAccessibleInterface* Interface(QObject* object) {
  return QAccessible::queryAccessibleInterface(object);
}

QString Spoken(QObject* object, QAccessible::Text text) {
  QAccessibleInterface* iface = Interface(object);
  return iface != nullptr ? iface->text(text) : u"<no interface>"_s;
}

// The accessible children of `window` whose role is `role`, the whole tree down.
QList<QAccessibleInterface*> WithRole(QWidget* window, QAccessible::Role role) {
  QList<QAccessibleInterface*> found;
  const std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* iface) {
    for (int i = 0; i < iface->childCount(); ++i) {
      QAccessibleInterface* child = iface->child(i);
      if (child == nullptr) {
        continue;
      }
      if (child->role() == role) {
        found << child;
      }
      walk(child);
    }
  };
  walk(Interface(window));
  return found;
}

// The notifications of `window` that assistive technology sees (shown, not invisible).
QStringList Notifications(QWidget* window) {
  QStringList names;
  for (QAccessibleInterface* iface : WithRole(window, QAccessible::Notification)) {
    if (!iface->state().invisible) {
      names << iface->text(QAccessible::Name);
    }
  }
  return names;
}

QPushButton* FocusedButton(QWidget* window) {
  return qobject_cast<QPushButton*>(window->focusWidget());
}

// Waits for the close button of a run's result.
bool WaitForResult(QWidget* window) {
  return QTest::qWaitFor([&] {
    QPushButton* focus = FocusedButton(window);
    return focus != nullptr && focus->text() == u"終了"_s && focus->isVisible();
  });
}

void PressRun(QWidget* window) {
  for (QPushButton* button : window->findChildren<QPushButton*>()) {
    if (button->isVisible() && button->text().endsWith(u"実行"_s)) {
      button->click();
    }
  }
}

}  // namespace

class AccessibilityTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() {
    UseJapaneseDefaultFont();
    InstallAccessibleRoles();
  }

  void cleanup() { QVERIFY(testing_support::CloseAllWindows()); }

  // Every menu button is a push button with a name of its own; the two "ファイルを選ぶ"
  // say which panel they belong to, and "終了" says it ends the program.
  void MenuButtonsHaveNamesThatSayWhatTheyDo() {
    const TempDir dir;
    const fs::path conf = dir.path() / "conf";
    fs::create_directory(conf);
    WriteFile(conf, "tt.hed", "20240102030405");
    MenuEnvironment env;
    env.conf_dir = conf;
    env.show_error = [](const QString&, const QString&) {};
    const std::unique_ptr<QWidget> menu = MakeMainMenu(env);
    QVERIFY(menu != nullptr);
    menu->show();

    constexpr struct {
      std::u16string_view text;  // on the button
      std::u16string_view name;  // what a screen reader says
    } kCases[] = {
        {u"操作方法", u"操作方法"},
        {u"元データファイルの作成", u"元データファイルの作成"},
        {u"初期表示フォルダーの変更", u"初期表示フォルダーの変更"},
        {u"エラー内容を確認\n(1つのファイルを選ぶ)",
         u"エラー内容を確認 (暗号化するファイルを1つ選ぶ)"},
        {u"キーボードから入力", u"キーボードから入力"},
        {u"終了", u"終了"},
    };
    QStringList names;
    QStringList choose;  // the names of the two "ファイルを選ぶ"
    for (QPushButton* button : menu->findChildren<QPushButton*>()) {
      QAccessibleInterface* iface = Interface(button);
      QVERIFY(iface != nullptr);
      QCOMPARE(iface->role(), QAccessible::Button);
      names << iface->text(QAccessible::Name);
      if (button->text() == u"ファイルを選ぶ"_s) {
        choose << iface->text(QAccessible::Name);
      }
      for (const auto& c : kCases) {
        if (button->text() == ToQString(c.text)) {
          QCOMPARE(iface->text(QAccessible::Name), ToQString(c.name));
        }
      }
    }
    QCOMPARE(names.size(), 8);
    names.removeDuplicates();
    QCOMPARE(names.size(), 8);
    choose.sort();
    QCOMPARE(choose, (QStringList{u"復号化するファイルを選ぶ"_s, u"暗号化するファイルを選ぶ"_s}));
    for (QPushButton* button : menu->findChildren<QPushButton*>()) {
      if (button->text() == u"終了"_s) {
        QCOMPARE(Spoken(button, QAccessible::Description), u"システムを終了します"_s);
      }
    }
  }

  // Each kind of result window reads its result: the window's description and its
  // focused close button's, which also says that it closes only this window. A result
  // the user's own press opens (a refusal, the text entry's) is no notification; one
  // that comes at the end of a run is one, named with the window's title.
  void EveryResultIsDescribedAndARunsResultIsAnnounced() {
    const TempDir dir;
    const fs::path text = WriteFile(dir, "a.txt", "a");
    const fs::path empty = WriteFile(dir, "empty.txt", "");
    const fs::path other = WriteFile(dir, "x.txt", "x");
    const auto text_entry = [&](const QString& typed, const QString& name) {
      QWidget* entry = OpenTextEntryTool(kCipher, dir.path());
      entry->findChild<QPlainTextEdit*>()->setPlainText(typed);
      entry->findChild<QLineEdit*>()->setText(name);
      for (QPushButton* button : entry->findChildren<QPushButton*>()) {
        if (button->text() == u"暗号化"_s) {
          button->click();
        }
      }
      const QList<QWidget*> results = WindowsTitled(u"暗号化"_s);
      return results.size() == 1 ? results.front() : nullptr;
    };
    const struct {
      const char* rule;
      std::function<QWidget*()> open;
      bool runs;  // the result comes at the end of a run
      QString message;
    } cases[] = {
        {"nothing chosen", [] { return OpenBatchEncryptTool(kCipher, {}); }, false,
         u"Error 中断されました"_s},
        {"not an an_ file", [&] { return OpenBatchDecryptTool(kCipher, {text}); }, false,
         u"Error anファイルではありません"_s},
        {"batch encryption done", [&] { return OpenBatchEncryptTool(kCipher, {text}); }, true,
         u"正常終了"_s},
        {"batch decryption, one not an an_ file",
         [&] {
           return OpenBatchDecryptTool(kCipher, {other, other});
         },
         true, u"一部エラー (anファイルではありません)"_s},
        {"single file, empty text",
         [&] { return OpenSingleEncryptTool(kCipher, empty, "2024-01-02_03-04-05"); }, true,
         u"ファイル名：empty ファイルタイプ：テキストファイル Error 文字が入力されていません"_s},
        {"text entry, nothing typed", [&] { return text_entry({}, {}); }, false,
         u"Error 文字またはファイル名がありません"_s},
        {"text entry done", [&] { return text_entry(u"abc"_s, u"memo"_s); }, false,
         u"正常終了 保存先："_s + ToQString(dir.path())},
    };
    for (const auto& c : cases) {
      const QPointer<QWidget> window = c.open();
      CHECK_ROW(window != nullptr, c.rule);
      CHECK_ROW(QTest::qWaitForWindowExposed(window), c.rule);
      if (c.runs) {
        CHECK_ROW(Notifications(window).isEmpty(), c.rule);  // not before the run
        PressRun(window);
        CHECK_ROW(WaitForResult(window), c.rule);
      }
      QPushButton* close = FocusedButton(window);
      CHECK_ROW(close != nullptr && close->text() == u"終了"_s, c.rule);
      CHECK_ROW(Spoken(window, QAccessible::Description) == c.message, c.rule);
      CHECK_ROW(Spoken(close, QAccessible::Description) == c.message + u"。この画面を閉じます"_s,
                c.rule);
      const QStringList expected =
          c.runs ? QStringList{window->windowTitle() + u' ' + c.message} : QStringList{};
      CHECK_ROW(Notifications(window) == expected, c.rule);
      window->close();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }

  // The notification is read, not seen: it adds nothing to the screen.
  void TheNotificationIsNotPainted() {
    const TempDir dir;
    const fs::path text = WriteFile(dir, "a.txt", "a");
    QWidget* window = OpenBatchEncryptTool(kCipher, {text});
    QVERIFY(QTest::qWaitForWindowExposed(window));
    PressRun(window);
    QVERIFY(WaitForResult(window));
    const QList<QAccessibleInterface*> notes = WithRole(window, QAccessible::Notification);
    QCOMPARE(notes.size(), 1);
    auto* label = qobject_cast<QLabel*>(notes.front()->object());
    QVERIFY(label != nullptr);
    QVERIFY(label->text().isEmpty());
    QVERIFY(!label->autoFillBackground());
    QVERIFY(label->width() <= 1 && label->height() <= 1);
    QCOMPARE(ScreenText(window), (QStringList{u"\n"_s, u"正常終了"_s, u"[詳細]"_s, u"[終了]"_s}));
  }

  // The blanks of a tool window are out of the accessible tree's sight; its messages are
  // not.
  void BlankLabelsAreInvisibleToAssistiveTechnology() {
    QWidget* window = OpenBatchEncryptTool(kCipher, {});
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QStringList seen;
    int blanks = 0;
    for (QAccessibleInterface* iface : WithRole(window, QAccessible::StaticText)) {
      const auto* label = qobject_cast<QLabel*>(iface->object());
      QVERIFY(label != nullptr);
      if (label->text().trimmed().isEmpty()) {
        ++blanks;
        QVERIFY(iface->state().invisible);
      } else {
        QVERIFY(!iface->state().invisible);
        seen << iface->text(QAccessible::Name);
      }
    }
    QCOMPARE(blanks, 2);
    QCOMPARE(seen, (QStringList{u"Error"_s, u"中断されました"_s}));
  }

  // The fields of the text-entry window have names, and nothing between them and the
  // window is exposed as a frame (a screen reader takes a frame for an inactive window
  // and drops the focus events inside it).
  void TextEntryFieldsAreNamedAndNotInAFrame() {
    const TempDir dir;
    QWidget* entry = OpenTextEntryTool(kCipher, dir.path());
    QVERIFY(QTest::qWaitForWindowExposed(entry));
    const struct {
      const char* rule;
      QWidget* field;
      QAccessible::Role role;
      QString name;
    } cases[] = {
        {"name entry", entry->findChild<QLineEdit*>(), QAccessible::EditableText, u"ファイル名"_s},
        {"text box", entry->findChild<QPlainTextEdit*>(), QAccessible::EditableText,
         u"暗号化したい文章"_s},
    };
    for (const auto& c : cases) {
      QAccessibleInterface* iface = Interface(c.field);
      CHECK_ROW(iface != nullptr, c.rule);
      CHECK_ROW(iface->role() == c.role, c.rule);
      CHECK_ROW(iface->text(QAccessible::Name) == c.name, c.rule);
      // Up to the window: no frame, no other window.
      for (QAccessibleInterface* up = iface->parent(); up != nullptr && up->object() != entry;
           up = up->parent()) {
        CHECK_ROW(up->role() != QAccessible::Border && up->role() != QAccessible::Window, c.rule);
      }
    }
    QVERIFY(Spoken(entry->findChild<QPlainTextEdit*>(), QAccessible::Description)
                .contains(u"Ctrl+Tab"_s));
  }

  // Every window is a window to a screen reader, which looks for the active one among
  // windows and dialogs only.
  void EveryWindowHasAWindowRole() {
    const TempDir dir;
    const fs::path conf = dir.path() / "conf";
    fs::create_directory(conf);
    WriteFile(conf, "tt.hed", "20240102030405");
    WriteFile(conf, "readme.txt", "操作");
    MenuEnvironment env;
    env.conf_dir = conf;
    env.show_error = [](const QString&, const QString&) {};
    const std::unique_ptr<QWidget> menu = MakeMainMenu(env);
    QVERIFY(menu != nullptr);
    const struct {
      const char* rule;
      QWidget* window;
      QAccessible::Role role;
    } cases[] = {
        {"menu", menu.get(), QAccessible::Window},
        {"tool window", OpenBatchEncryptTool(kCipher, {}), QAccessible::Window},
        {"text-entry window", OpenTextEntryTool(kCipher, dir.path()), QAccessible::Window},
        {"viewer", OpenOperatingInstructions(conf), QAccessible::Window},
        {"key notice", ShowKeyNotice(conf / "tt.hed", nullptr), QAccessible::Dialog},
    };
    for (const auto& c : cases) {
      CHECK_ROW(c.window != nullptr, c.rule);
      QAccessibleInterface* iface = Interface(c.window);
      CHECK_ROW(iface != nullptr && iface->role() == c.role, c.rule);
      CHECK_ROW(iface->childCount() > 0, c.rule);  // its widgets are still reached
    }
  }

  // The key notice reads as a whole: where the key file is and to keep a copy of it.
  void TheKeyNoticeReadsItsMessage() {
    const TempDir dir;
    const fs::path key = dir.path() / "conf" / "tt.hed";
    QWidget* notice = ShowKeyNotice(key, nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(notice));
    const QString expected =
        u"鍵ファイルを作成しました。 "_s + ToQString(key.lexically_normal()) +
        u" このパソコンで暗号化したファイルは、この鍵ファイルがないと復号化できません。 "
        u"鍵ファイルのコピーを安全な場所に保管してください。"_s;
    QCOMPARE(Spoken(notice, QAccessible::Description), expected);
    auto* ok = qobject_cast<QPushButton*>(notice->focusWidget());
    QVERIFY(ok != nullptr);
    QCOMPARE(ok->text(), u"OK"_s);
    QCOMPARE(Spoken(ok, QAccessible::Description), expected);
  }
};

}  // namespace qevra::ui

QTEST_MAIN(qevra::ui::AccessibilityTest)
#include "accessibility_test.moc"
