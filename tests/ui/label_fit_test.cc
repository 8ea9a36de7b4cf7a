// tests/ui/label_fit_test.cc
//
// Where a Japanese message may be broken, which break is taken, and the size and text a
// label is given to fit its room.
#include "ui/label_fit.h"

#include <vector>

#include <QFontMetrics>
#include <QLabel>
#include <QTest>

#include "tests/ui/screen_text.h"
#include "ui/widgets.h"

namespace qevra::ui {

using namespace Qt::Literals::StringLiterals;

class LabelFitTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() { UseJapaneseDefaultFont(); }

  // Each break is the index of the character that begins the second line, in UTF-16 units.
  void FindsTheNaturalBreaks() {
    // Each row pairs a rule name with a line and its expected break indices. For "一，二．三" the
    // breaks are {2, 4}: index 2 is 二, after the comma at 1, and index 4 is 三, after the full stop
    // at 3.
    const struct {
      const char* rule;
      QString line;
      std::vector<qsizetype> breaks;
    } cases[] = {
        {"after 、", u"あ、い"_s, {2}},
        {"after 。", u"終わり。次"_s, {4}},
        {"after full-width comma and full stop", u"一，二．三"_s, {2, 4}},
        {"after a closing parenthesis", u"(a)b"_s, {3}},
        {"after a full-width closing parenthesis", u"（注）本文"_s, {3}},
        {"before an opening parenthesis", u"一部エラー(予期せぬ"_s, {5}},
        {"before a full-width opening parenthesis", u"件名（必須）"_s, {2}},
        {"before 「", u"次の「注意」"_s, {2}},
        {"before a space", u"Qevra の"_s, {5}},
        {"before an ideographic space", u"右\u3000左"_s, {1}},
        {"hiragana, then kanji", u"ファイルを暗号化"_s, {5}},
        {"hiragana, then katakana", u"これはテスト"_s, {3}},
        {"hiragana, then Latin letters", u"のanファイル"_s, {1}},
        {"hiragana, then a full-width digit", u"は１つ"_s, {1}},
        {"the long-vowel mark ends a run like hiragana", u"エラー内容を確認"_s, {3, 6}},
        {"all of them in one message", u"鍵が一致しないか、ファイルが壊れています"_s, {2, 9, 14}},
        {"a run of kanji is one word", u"暗号化実行"_s, {}},
        {"katakana, then hiragana", u"ファイルを"_s, {}},
        {"kanji, then hiragana", u"終わり"_s, {}},
        {"nothing after the last 、", u"はい、"_s, {}},
        {"never before the first character", u"(注)"_s, {}},
        {"a character beyond U+FFFF counts two units", u"𠀋は漢字"_s, {3}},
        {"an empty line", QString(), {}},
    };
    // The whole vectors are compared, so the count and order of breaks matter, and {} means the
    // line has no break. In "𠀋は漢字" the first character takes units 0 and 1, so 漢 begins at 3.
    for (const auto& c : cases) {
      CHECK_ROW(NaturalBreaks(c.line) == c.breaks, c.rule);
    }
  }

  // Of the natural breaks, the one whose wider half is narrowest; the second half loses
  // the space it began with.
  void BreaksInTwoWhereTheLinesAreMostEven() {
    // The 15-point default font gives the widths, so which break counts as most even depends on
    // its advances.
    const QFontMetrics metrics(DefaultFont(15));
    const struct {
      const char* rule;
      QString line;
      QString broken;  // null: no break
    } cases[] = {
        {"the middle break of three", u"鍵が一致しないか、ファイルが壊れています"_s,
         u"鍵が一致しないか、\nファイルが壊れています"_s},
        {"the most even of three", u"ファイル名に使用できない文字が含まれています"_s,
         u"ファイル名に使用できない\n文字が含まれています"_s},
        {"the space goes", u"abc def"_s, u"abc\ndef"_s},
        {"no natural break", u"暗号化実行"_s, QString()},
    };
    for (const auto& c : cases) {
      // An empty optional means the line has no natural break; otherwise the result holds the line
      // with "\n" at the chosen break.
      const std::optional<QString> broken = BreakInTwo(c.line, metrics);
      CHECK_ROW(broken.has_value() == !c.broken.isNull(), c.rule);
      // The comparison runs only when a result exists, so a row that expects no break never
      // dereferences an empty optional. In "abc def" the break is before the space at 3, and the
      // second half drops the space, giving "abc\ndef".
      CHECK_ROW(!broken || *broken == c.broken, c.rule);
    }
  }

  void FitsALabelToItsRoom() {
    const QString wrong_key = u"鍵が一致しないか、ファイルが壊れています"_s;
    // Forty copies of one kanji form a single run with no natural break, so the label can only
    // shrink.
    const QString no_break = QString(40, u'長');
    enum class Expect { kAsGiven, kBrokenAtGivenSize, kSmallerOnOneLine, kSmallestUnbroken };
    const struct {
      const char* rule;
      QString text;
      int points;
      int width;
      int height;
      Expect expect;
      // This is 11 unless the given size is already under it; the 9-point row keeps 9, so FitLabel
      // never raises a font to the floor.
      int smallest;  // the size it may not go under
    } cases[] = {
        {"a text that fits stays", u"正常終了"_s, 15, 300, 100, Expect::kAsGiven, 15},
        {"two lines at the given size", wrong_key, 15, 300, 100, Expect::kBrokenAtGivenSize, 15},
        {"no room for two lines: one smaller line", wrong_key, 15, 330, 30,
         Expect::kSmallerOnOneLine, 11},
        {"nothing fits: the smallest size", no_break, 15, 300, 100, Expect::kSmallestUnbroken, 11},
        {"a font smaller than the smallest is kept", no_break, 9, 300, 100,
         Expect::kSmallestUnbroken, 9},
    };
    for (const auto& c : cases) {
      QLabel label;
      FitLabel(&label, c.text, c.points, false, c.width, c.height);
      const int points = label.font().pointSize();
      // Every row must stay between its floor and the size it was given.
      CHECK_ROW(points >= c.smallest && points <= c.points, c.rule);
      switch (c.expect) {
        case Expect::kAsGiven:
          CHECK_ROW(label.text() == c.text && points == c.points, c.rule);
          break;
        case Expect::kBrokenAtGivenSize:
          CHECK_ROW(points == c.points, c.rule);
          // The label's text must match what BreakInTwo makes with the label's own font, so
          // FitLabel breaks by the same rule that BreakInTwoWhereTheLinesAreMostEven checks.
          CHECK_ROW(label.text() == *BreakInTwo(c.text, QFontMetrics(label.font())), c.rule);
          CHECK_ROW(NeededHeight(label) <= c.height, c.rule);
          break;
        case Expect::kSmallerOnOneLine:
          // A room 30 high has no space for two lines, so the unbroken text is kept at a smaller
          // size whose width hint is at most 330.
          CHECK_ROW(points < c.points && label.text() == c.text, c.rule);
          CHECK_ROW(label.sizeHint().width() <= c.width, c.rule);
          break;
        case Expect::kSmallestUnbroken:
          CHECK_ROW(points == c.smallest && label.text() == c.text, c.rule);
          break;
      }
    }
  }
};

}  // namespace qevra::ui

// QTEST_MAIN supplies main(), creating the application object that the QLabel widgets need, and
// then runs each private slot in turn.
QTEST_MAIN(qevra::ui::LabelFitTest)
#include "label_fit_test.moc"
