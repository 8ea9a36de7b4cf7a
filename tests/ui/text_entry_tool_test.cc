// tests/ui/text_entry_tool_test.cc
//
// The text-entry window: its layout, and the flow of its "暗号化" button with the window's
// widgets filled as a person would fill them.
#include "ui/text_entry_tool.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

#include "cipher/unit_codec.h"
#include "formats/text_codecs.h"
#include "formats/text_file.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/screen_text.h"
#include "ui/open_folder.h"
#include "ui/qt_text.h"

using namespace Qt::Literals::StringLiterals;
namespace fs = std::filesystem;
using qevra::testing_support::FileNames;
using qevra::testing_support::ReadFile;
using qevra::testing_support::ScreenText;
using qevra::testing_support::TempDir;
using qevra::testing_support::WindowsTitled;

namespace {

// The same parameters go to the tool and to EncodeUnit and DecodeUnit below, so the files the tool
// writes can be checked against the codec directly.
constexpr qevra::core::CipherParams kCipher = {.tobisu = 50, .rtnum = 905};

// Fills the entry window and presses its button; returns the result window.
QWidget* Encrypt(QWidget* entry, const QString& text, const QString& name) {
  // findChild takes the first box and line edit, and this window has one of each; every button
  // labelled 暗号化 is clicked, not only the first.
  entry->findChild<QPlainTextEdit*>()->setPlainText(text);
  entry->findChild<QLineEdit*>()->setText(name);
  for (auto* button : entry->findChildren<QPushButton*>()) {
    if (button->text() == u"暗号化"_s) {
      button->click();
    }
  }
  // The entry window is titled テキストから暗号化, so only the result window matches; if no window or more
  // than one matches, the result is nullptr and the caller's check fails.
  const QList<QWidget*> results = WindowsTitled(u"暗号化"_s);
  return results.size() == 1 ? results.front() : nullptr;
}

// Returns the first shown button with exactly this text, or nullptr when there is none; hidden
// buttons are skipped.
QPushButton* Button(QWidget* window, const QString& text) {
  for (auto* button : window->findChildren<QPushButton*>()) {
    if (button->text() == text && !button->isHidden()) {
      return button;
    }
  }
  return nullptr;
}

}  // namespace

class TextEntryToolTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Runs after every test function, and fails it if any window is left that will not close.
  void cleanup() { QVERIFY(qevra::testing_support::CloseAllWindows()); }

  void TheWindowIsLaidOutAsGiven() {
    const TempDir dir;
    QWidget* entry = qevra::ui::OpenTextEntryTool(kCipher, dir);
    const QSize screen = QGuiApplication::primaryScreen()->size();
    // The window is half the screen high and centred: on a 1920 x 1080 screen the height is 540
    // and the top-left corner is (960 − 425, 540 − 270) = (535, 270).
    const int height = screen.height() / 2;
    QCOMPARE(entry->windowTitle(), u"テキストから暗号化"_s);
    QCOMPARE(entry->size(), QSize(850, height));
    QCOMPARE(entry->pos(),
             QPoint(int(screen.width() / 2.0 - 425.0), int(screen.height() / 2.0 - height / 2.0)));
    QCOMPARE(entry->minimumWidth(), 850);  // the width is fixed,
    QCOMPARE(entry->maximumWidth(), 850);
    QCOMPARE(entry->minimumHeight(), 200);  // the height is not
    QVERIFY(entry->maximumHeight() > height);
    QVERIFY(!entry->windowFlags().testFlag(Qt::WindowStaysOnTopHint));

    const QPlainTextEdit* box = entry->findChild<QPlainTextEdit*>();
    QCOMPARE(box->font().family(), u"Helvetica"_s);
    QCOMPARE(box->font().pointSize(), 16);
    QVERIFY(entry->findChild<QScrollBar*>() != nullptr);

    // Each label becomes "text (x,y) Npt", and the list is sorted so the order of findChildren
    // does not matter.
    QStringList labels;
    for (const QLabel* label : entry->findChildren<QLabel*>()) {
      labels << u"%1 (%2,%3) %4pt"_s.arg(label->text())
                    .arg(label->x())
                    .arg(label->y())
                    .arg(label->font().pointSize());
    }
    labels.sort();
    QCOMPARE(labels,
             (QStringList{u"①暗号化したい文章を入力↓ \u3000②任意のファイル名を入力→ (10,10) 10pt"_s,
                          u"③右のボタンをクリックし、暗号化→ (550,10) 10pt"_s}));
  }

  void RefusesAMissingTextOrNameOrAnUnusableName_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("entry_stays");  // open, with what was typed
    const QString missing = u"文字またはファイル名がありません"_s;
    // This is the only row where the entry window is expected to go away after the refusal.
    QTest::newRow("empty box and empty name") << QString() << QString() << missing << false;
    QTest::newRow("empty box") << QString() << u"memo"_s << missing << true;
    QTest::newRow("empty name") << u"text"_s << QString() << missing << true;
    // 2000 characters are refused, while 1999 are accepted in EncryptsTheTextWithItsFinalLineFeed,
    // so the limit lies between the two.
    QTest::newRow("2000 typed characters")
        << QString(2000, u'a') << u"memo"_s << u"文字数エラー"_s << true;
    const QString refused = u"ファイル名に使用できない文字が含まれています"_s;
    // A slash, a backslash or a bare ".." in the name is refused before anything is written.
    QTest::newRow("a slash") << u"text"_s << u"../memo"_s << refused << true;
    QTest::newRow("a backslash") << u"text"_s << u"a\\b"_s << refused << true;
    QTest::newRow("dot dot") << u"text"_s << u".."_s << refused << true;
  }

  // Only a success closes the entry window: after a failure the text and the name are
  // still there to be mended, under the result window, which is kept on top.
  void RefusesAMissingTextOrNameOrAnUnusableName() {
    QFETCH(QString, text);
    QFETCH(QString, name);
    QFETCH(QString, message);
    QFETCH(bool, entry_stays);
    const TempDir dir;
    QPointer<QWidget> entry = qevra::ui::OpenTextEntryTool(kCipher, dir);
    QWidget* result = Encrypt(entry, text, name);
    QVERIFY(result != nullptr);
    // The expected lines are a blank, the heading, a blank, the message and the close button.
    QCOMPARE(ScreenText(result), (QStringList{u""_s, u"Error"_s, u""_s, message, u"[終了]"_s}));
    QVERIFY(result->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QCOMPARE(result->size(), QSize(300, 150));
    QCOMPARE(qevra::testing_support::FirstLabelNotWhole(result), QString());
    if (entry_stays) {
      // Pending deleteLater calls are delivered first, so a window scheduled for deletion would
      // already be gone and the QPointer null.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      QVERIFY(!entry.isNull());
      QVERIFY(entry->isVisible());
      QCOMPARE(entry->findChild<QPlainTextEdit*>()->toPlainText(), text);
      QCOMPARE(entry->findChild<QLineEdit*>()->text(), name);
    } else {
      // qWaitFor keeps the event loop running until the entry window is deleted, or fails after
      // its timeout.
      QVERIFY(QTest::qWaitFor([&] { return entry.isNull(); }));
    }
    // A refusal leaves the working folder empty whatever the reason.
    QVERIFY(FileNames(dir).empty());
  }

  // The box's text is taken character for character: a no-break space stays one, tabs and
  // a character beyond U+FFFF stay; Enter and Shift+Enter, and a pasted paragraph or line
  // separator, become line feeds.
  void KeepsTheTypedCharactersExactly() {
    const TempDir dir;
    QWidget* entry = qevra::ui::OpenTextEntryTool(kCipher, dir);
    auto* box = entry->findChild<QPlainTextEdit*>();
    // Focus makes the box the target of the key clicks below.
    box->setFocus();
    box->insertPlainText(u"会議\u00A0室\t3\U0001F600"_s);
    QTest::keyClick(box, Qt::Key_Return);
    box->insertPlainText(u"次"_s);
    QTest::keyClick(box, Qt::Key_Return, Qt::ShiftModifier);
    box->insertPlainText(u"a\u2028b\u2029c\u00A0"_s);  // as pasted
    entry->findChild<QLineEdit*>()->setText(u"memo"_s);
    for (auto* button : entry->findChildren<QPushButton*>()) {
      if (button->text() == u"暗号化"_s) {
        button->click();
      }
    }
    // Both kinds of Enter and U+2028 and U+2029 each became "\n", the no-break spaces stayed, and
    // one final line feed was added after the last character.
    const std::u16string typed = u"会議\u00A0室\t3\U0001F600\n次\na\nb\nc\u00A0\n";
    const std::vector<std::string> names = FileNames(dir);
    // One run writes exactly two files; the first name is read as the digit file and the second as
    // the plain text.
    QCOMPARE(names.size(), 2U);
    // The plain copy is the typed text with the platform's line ends, in the system default
    // encoding.
    QCOMPARE(ReadFile(dir.path() / fs::u8path(names[1])),
             *qevra::formats::EncodeText(qevra::formats::ToPlatformLineEnds(typed),
                                         qevra::formats::SystemDefaultEncoding()));
    const std::string digits = ReadFile(dir.path() / fs::u8path(names[0]));
    // Decoding with the same parameters returns exactly the typed text, final line feed included.
    QCOMPARE(qevra::cipher::DecodeUnit(digits, kCipher.tobisu, kCipher.rtnum),
             std::optional<std::u16string>(typed));
  }

  void EncryptsTheTextWithItsFinalLineFeed_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");
    QTest::newRow("Japanese lines") << u"一行目\n二行目"_s << u"メモ"_s;
    QTest::newRow("1999 typed characters") << QString(1999, u'字') << u"long"_s;
    // A text made only of line breaks counts as text and is accepted.
    QTest::newRow("only line breaks") << u"\n\n"_s << u"n"_s;
    // A name of blanks is accepted, unlike an empty one.
    QTest::newRow("a name of blanks") << u"x"_s << u"  "_s;
  }

  void EncryptsTheTextWithItsFinalLineFeed() {
    QFETCH(QString, text);
    QFETCH(QString, name);
    const TempDir dir;
    QWidget* result = Encrypt(qevra::ui::OpenTextEntryTool(kCipher, dir), text, name);
    QVERIFY(result != nullptr);
    // The done screen names the working folder and opens it on request.
    const QString folder = qevra::ui::ToQString(dir.path());
    QCOMPARE(ScreenText(result), (QStringList{u""_s, u"正常終了"_s, u"保存先："_s + folder,
                                              u"[フォルダーを開く]"_s, u"[終了]"_s}));
    QCOMPARE(result->size(), QSize(300, 150));
    std::vector<fs::path> opened;
    // The opener only records the folder it is given; setting it back to an empty function
    // afterwards keeps later tests from using this recorder.
    qevra::ui::SetFolderOpenerForTesting([&](const fs::path& f) { opened.push_back(f); });
    Button(result, u"フォルダーを開く"_s)->click();
    qevra::ui::SetFolderOpenerForTesting({});
    QCOMPARE(opened, std::vector<fs::path>{dir.path()});

    const std::vector<std::string> names = FileNames(dir);
    QCOMPARE(names.size(), 2U);
    const std::string an = names[0];
    const std::string ge = names[1];
    // Past their first three characters the two names must be equal, so they share the name and
    // the stamp.
    const std::string prefix_free_an = an.substr(3);
    QCOMPARE(prefix_free_an, ge.substr(3));  // one run stamp for both
    // rfind with position 0 is a starts-with test for "an_<name>_".
    QVERIFY(an.rfind("an_" + name.toStdString() + "_", 0) == 0);

    // The encrypted text is what was typed plus one line feed: "x" becomes "x\n" and "\n\n"
    // becomes "\n\n\n".
    const std::u16string typed = qevra::ui::ToU16(text) + u"\n";
    QCOMPARE(ReadFile(dir.path() / fs::u8path(ge)),
             *qevra::formats::EncodeText(qevra::formats::ToPlatformLineEnds(typed),
                                         qevra::formats::SystemDefaultEncoding()));
    const std::string digits = ReadFile(dir.path() / fs::u8path(an));
    // With the same text and parameters, EncodeUnit reproduces the tool's digits byte for byte.
    QCOMPARE(digits, qevra::cipher::EncodeUnit(typed, kCipher.tobisu, kCipher.rtnum));
  }
};

QTEST_MAIN(TextEntryToolTest)
#include "text_entry_tool_test.moc"
