// tests/ui/widgets_test.cc
//
// The 300 x 150 tool window and its two stacks, as the tool screens use them; the messages
// fitted into it; Qt's own texts in Japanese.
#include "ui/widgets.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>

#include "tests/ui/screen_text.h"

namespace qevra::ui {
namespace {

using namespace Qt::Literals::StringLiterals;

// The screens on which the result and refusal messages are shown: what stands above the
// message, and whether the close button is there before the message is added (results)
// or comes after it (refusals), or no button is shown (the running label).
enum class Screen {
  kTextEntryError,  // blank, "Error" heading, blank, message; the button first
  kTextEntryDone,   // blank, message; the button first
  kRefusal,         // blank, "Error" heading, blank, message; the button after
  kTooManyFiles,    // blank, "Error" heading, message, small note; the button after
  kSingleDetail,    // blank, name, kind, "Error", message (default font); the button first
  kSingleOther,     // blank, name, kind, blank, "Error" (15), message; the button first
  kBatchSummary,    // double blank, message; the button first
  kReadErrorAlone,  // "Error" heading, blank, message; the button first
  kRunning,         // double blank, message; no button
};

// Builds `screen` with `message` in `style` as its last label; returns that label.
QLabel* BuildScreen(Screen screen, const QString& message, const LabelStyle& style) {
  QWidget* window = MakeToolWindow(u"暗号化"_s);
  QVBoxLayout& top = *TopStack(window);
  const bool button_first =
      screen != Screen::kRefusal && screen != Screen::kTooManyFiles && screen != Screen::kRunning;
  if (button_first) {
    AddCloseButton(*BottomStack(window), window);
  }
  const ScreenLine heading = {u"Error"_s, ErrorHeadingStyle()};
  switch (screen) {
    case Screen::kTextEntryError:
    case Screen::kRefusal:
      AddLines(top, {{}, heading, {}});
      break;
    case Screen::kTooManyFiles:
      AddLines(top, {{}, heading});
      break;
    case Screen::kTextEntryDone:
      AddBlank(top);
      break;
    case Screen::kSingleDetail:
      AddLines(top, {{},
                     {u"ファイル名：報告書"_s, {}},
                     {u"ファイルタイプ：テキストファイル"_s, {}},
                     {u"Error"_s, {.color = Qt::red, .background = Qt::yellow}}});
      break;
    case Screen::kSingleOther:
      AddLines(top, {{},
                     {u"ファイル名：報告書"_s, {}},
                     {u"ファイルタイプ：テキストファイル"_s, {}},
                     {},
                     {u"Error"_s, RedMessageStyle()}});
      break;
    case Screen::kBatchSummary:
    case Screen::kRunning:
      AddBlank(top, 2);
      break;
    case Screen::kReadErrorAlone:
      AddLines(top, {heading, {}});
      break;
  }
  QLabel* label = AddLabel(top, message, style);
  if (screen == Screen::kTooManyFiles) {
    AddLabel(top, u"同時選択は100ファイルまでです"_s, {.points = 10});
  }
  if (!button_first && screen != Screen::kRunning) {
    AddCloseButton(*BottomStack(window), window);
  }
  window->show();
  return label;
}

}  // namespace

class WidgetsTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() { UseJapaneseDefaultFont(); }

  void cleanup() { QVERIFY(qevra::testing_support::CloseAllWindows()); }

  void ToolWindowIsCentredFixedAndOnTop() {
    QPointer<QWidget> window = MakeToolWindow(u"暗号化"_s);
    const QSize screen = QGuiApplication::primaryScreen()->size();
    QCOMPARE(window->windowTitle(), u"暗号化"_s);
    QCOMPARE(window->pos(), QPoint(static_cast<int>(screen.width() / 2.0 - 150),
                                   static_cast<int>(screen.height() / 2.0 - 75)));
    QCOMPARE(window->minimumSize(), QSize(300, 150));
    QCOMPARE(window->maximumSize(), QSize(300, 150));
    QVERIFY(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    window->show();
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(window.isNull());  // deleted on close
  }

  // Labels go down from the top in the order added, centred; buttons go up from the
  // bottom, the last one highest, across the width inside 10 pixels of padding.
  void StacksLabelsDownAndButtonsUp() {
    QWidget* window = MakeToolWindow(u"復号化"_s);
    QLabel* blank = AddBlank(*TopStack(window), 2);
    QLabel* first = AddLabel(*TopStack(window), u"ファイル名：a"_s);
    QLabel* second = AddLabel(*TopStack(window), u"Error"_s,
                              {.points = 20, .color = Qt::red, .background = Qt::yellow});
    QPushButton* lower = AddButton(*BottomStack(window), u"暗号化実行"_s, Qt::white);
    QPushButton* close = AddCloseButton(*BottomStack(window), window);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));

    QCOMPARE(blank->text(), u"\n"_s);
    QCOMPARE(blank->y(), 0);
    QVERIFY(blank->height() > first->height());  // two lines of the same font
    QVERIFY(first->y() >= blank->geometry().bottom());
    QVERIFY(second->y() >= first->geometry().bottom());
    QVERIFY(std::abs(2 * second->x() + second->width() - 300) <= 1);  // centred
    QVERIFY(second->width() < 300);
    QCOMPARE(second->font().pointSize(), 20);
    QCOMPARE(second->palette().color(QPalette::WindowText), QColor(Qt::red));
    QCOMPARE(second->palette().color(QPalette::Window), QColor(Qt::yellow));

    QCOMPARE(lower->geometry().bottom(), 150 - 1 - 10);
    QVERIFY(close->geometry().bottom() < lower->y());  // added later, so higher
    for (QPushButton* b : {lower, close}) {
      QCOMPARE(b->x(), 10);
      QCOMPARE(b->width(), 300 - 20);
      QCOMPARE(b->palette().color(QPalette::ButtonText), QColor(Qt::black));
    }
    QCOMPARE(close->text(), u"終了"_s);

    // A hidden label leaves no gap; a deleted one neither.
    const int second_y = second->y();
    first->hide();
    delete blank;
    TopStack(window)->activate();
    QVERIFY(second->y() < second_y);
    QCOMPARE(second->y(), 0);

    close->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
  }

  // A text wider than the window is cut at both edges, not only at the right.
  void CutsALongLabelAtBothEdges() {
    QWidget* window = MakeToolWindow(u"暗号化"_s);
    QLabel* label = AddLabel(*TopStack(window), u"ファイル名："_s + QString(80, u'長'));
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCOMPARE(label->geometry(), QRect(0, 0, 300, label->height()));
    QVERIFY(label->alignment().testFlag(Qt::AlignHCenter));
    QVERIFY(!label->wordWrap());
    window->close();
  }

  // Every fixed message of the result and refusal screens, on the screen it appears on,
  // is shown whole: broken once at a natural break where it is wider than the window,
  // made smaller (not below 11 points) where two lines do not fit either. A new message
  // is one more row.
  void FitsEveryMessageInItsWindow() {
    const LabelStyle message = MessageStyle();
    const LabelStyle red = RedMessageStyle();
    const struct {
      const char* rule;
      Screen screen;
      QString text;
      LabelStyle style;
      QString first_line;  // where it must be broken; empty: one line or two, as it fits
    } cases[] = {
        {"no text or name", Screen::kTextEntryError, u"文字またはファイル名がありません"_s,
         message},
        {"unusable name", Screen::kTextEntryError,
         u"ファイル名に使用できない文字が含まれています"_s, message, u"ファイル名に使用できない"_s},
        {"typed text too long", Screen::kTextEntryError, u"文字数エラー"_s, message},
        {"text entry done", Screen::kTextEntryDone, u"正常終了"_s, red},
        {"cancelled", Screen::kRefusal, u"中断されました"_s, message},
        {"one file not an an_ file", Screen::kRefusal, u"anファイルではありません"_s, message},
        {"too many files", Screen::kTooManyFiles, u"ファイル数エラー"_s, message},
        {"unreadable text", Screen::kSingleDetail, u"文字コードが正しくありません"_s, {}},
        {"Word read error", Screen::kSingleDetail, u"ファイル読み込みError"_s, {}},
        {"empty text", Screen::kSingleDetail, u"文字が入力されていません"_s, {}},
        {"too many characters", Screen::kSingleDetail, u"文字数エラー"_s, {}},
        {"wrong key, single file",
         Screen::kSingleDetail,
         u"鍵が一致しないか、ファイルが壊れています"_s,
         {}},
        {"other failure", Screen::kSingleOther, u"予期せぬエラーが発生しました"_s, message},
        {"batch done", Screen::kBatchSummary, u"正常終了"_s, red},
        {"batch with failures", Screen::kBatchSummary, u"一部エラー"_s, red},
        {"not an an_ file among others", Screen::kBatchSummary,
         u"一部エラー\n(anファイルではありません)"_s, red},
        {"unexpected among others", Screen::kBatchSummary,
         u"一部エラー\n(予期せぬエラーが発生しました)"_s, red},
        {"wrong key, batch", Screen::kBatchSummary, u"鍵が一致しないか、ファイルが壊れています"_s,
         red, u"鍵が一致しないか、"_s},
        {"read error alone", Screen::kReadErrorAlone, u"ファイル読み込みError"_s, message},
        {"running", Screen::kRunning, u"実行中..."_s, message},
    };
    for (const auto& c : cases) {
      QLabel* label = BuildScreen(c.screen, c.text, c.style);
      CHECK_ROW(QTest::qWaitForWindowExposed(label->window()), c.rule);
      const QString why = qevra::testing_support::FirstLabelNotWhole(label->window());
      QVERIFY2(why.isEmpty(), qPrintable(QString::fromUtf8(c.rule) + u": "_s + why));
      CHECK_ROW(MessageOf(label) == c.text, c.rule);
      const QStringList shown = label->text().split(u'\n');
      CHECK_ROW(shown.join(QString()) == QString(c.text).remove(u'\n'), c.rule);  // nothing lost
      CHECK_ROW(shown.size() <= std::max<qsizetype>(2, c.text.count(u'\n') + 1), c.rule);
      const int given = DefaultFont(c.style.points).pointSize();
      CHECK_ROW(label->font().pointSize() >= std::min(given, 11), c.rule);
      if (!c.first_line.isEmpty()) {
        CHECK_ROW(shown.size() == 2 && shown.front() == c.first_line, c.rule);
      }
      QVERIFY(qevra::testing_support::CloseAllWindows());
    }
  }

  // A message that fits stays as it is, at its size, on one line.
  void LeavesAMessageThatFitsAsItIs() {
    QLabel* label = BuildScreen(Screen::kBatchSummary, u"正常終了"_s, RedMessageStyle());
    QCOMPARE(label->text(), u"正常終了"_s);
    QCOMPARE(label->font().pointSize(), 15);
  }

  // Qt's file dialog and question boxes speak Japanese like the rest of the program.
  void QtsOwnTextsAreJapanese() {
    QVERIFY(UseJapaneseQtTexts());
    QMessageBox question(QMessageBox::Question, u"確認"_s,
                         u"システムを終了してもよろしいですか？"_s,
                         QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(question.button(QMessageBox::Yes)->text(), u"はい(&Y)"_s);
    QCOMPARE(question.button(QMessageBox::No)->text(), u"いいえ(&N)"_s);
    QFileDialog dialog;
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.show();
    QCOMPARE(dialog.windowTitle(), u"開く"_s);
    QStringList texts;
    for (const QAbstractButton* b : dialog.findChildren<QAbstractButton*>()) {
      texts << b->text();
    }
    for (const QLabel* l : dialog.findChildren<QLabel*>()) {
      texts << l->text();
    }
    for (const QString& english :
         {u"&Open"_s, u"Cancel"_s, u"Look in:"_s, u"File &name:"_s, u"Files of type:"_s}) {
      QVERIFY2(!texts.contains(english), qPrintable(english));
    }
    QVERIFY(texts.contains(u"キャンセル"_s));
  }
};

}  // namespace qevra::ui

QTEST_MAIN(qevra::ui::WidgetsTest)
#include "widgets_test.moc"
