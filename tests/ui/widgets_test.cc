// tests/ui/widgets_test.cc
//
// The 300 x 150 tool window and its two stacks, as the tool screens use them.
#include "ui/widgets.h"

#include <cstdlib>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>

#include "tests/ui/screen_text.h"

namespace qevra::ui {

using namespace Qt::Literals::StringLiterals;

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
};

}  // namespace qevra::ui

QTEST_MAIN(qevra::ui::WidgetsTest)
#include "widgets_test.moc"
