// ui/label_fit.cc
//
// Natural breaks in Japanese messages, and a label's size and text fitted to its room.
#include "ui/label_fit.h"

#include <algorithm>
#include <cstddef>

#include <QFontMetrics>
#include <QLabel>
#include <QStringList>

#include "ui/widgets.h"

namespace qevra::ui {
namespace {

bool IsHiragana(char32_t c) {
  return (c >= 0x3041 && c <= 0x309F) || c == 0x30FC;  // with the long-vowel mark
}

// The first character of a word: kanji, katakana, Latin letters and digits, full width
// or not.
bool StartsWord(char32_t c) {
  return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) ||
         (c >= 0x30A1 && c <= 0x30FA) || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') ||
         (c >= u'0' && c <= u'9') || (c >= 0xFF10 && c <= 0xFF5A);
}

// `text` with each line wider than `width` broken in two (a one-line text always, as it
// was found too wide); nullopt when no line could be broken.
std::optional<QString> BreakWideLines(const QString& text, const QFontMetrics& metrics, int width) {
  const QStringList lines = text.split(u'\n');
  QStringList out;
  bool broken = false;
  for (const QString& line : lines) {
    const bool wide = lines.size() == 1 || metrics.horizontalAdvance(line) > width;
    const std::optional<QString> two = wide ? BreakInTwo(line, metrics) : std::nullopt;
    out << (two ? *two : line);
    broken = broken || two.has_value();
  }
  return broken ? std::optional<QString>(out.join(u'\n')) : std::nullopt;
}

}  // namespace

std::vector<qsizetype> NaturalBreaks(const QString& line) {
  std::vector<char32_t> chars;
  for (const char32_t c : line.toUcs4()) {
    chars.push_back(c);
  }
  std::vector<qsizetype> breaks;  // in UTF-16 units
  qsizetype at = 0;
  for (std::size_t i = 0; i + 1 < chars.size(); ++i) {
    at += chars[i] > 0xFFFF ? 2 : 1;
    const char32_t before = chars[i];
    const char32_t after = chars[i + 1];
    const bool after_punctuation = before == u'、' || before == u'。' || before == u'，' ||
                                   before == u'．' || before == u')' || before == u'）';
    const bool before_bracket = after == u'(' || after == u'（' || after == u'「';
    const bool at_space = after == u' ' || after == u'\u3000';
    const bool after_particle = IsHiragana(before) && StartsWord(after);
    if (after_punctuation || before_bracket || at_space || after_particle) {
      breaks.push_back(at);
    }
  }
  return breaks;
}

std::optional<QString> BreakInTwo(const QString& line, const QFontMetrics& metrics) {
  std::optional<QString> best;
  int best_width = 0;
  for (const qsizetype at : NaturalBreaks(line)) {
    const QString first = line.left(at);
    const QString second = line.mid(at).trimmed();
    const int width = std::max(metrics.horizontalAdvance(first), metrics.horizontalAdvance(second));
    if (!best || width < best_width) {
      best = first + u'\n' + second;
      best_width = width;
    }
  }
  return best;
}

int NeededHeight(const QLabel& label) {
  const QFontMetrics metrics(label.font());
  return static_cast<int>(label.text().count(u'\n') + 1) * metrics.lineSpacing() -
         metrics.descent();
}

void FitLabel(QLabel* label, const QString& text, int points, bool bold, int width, int height) {
  const int given = DefaultFont(points, bold).pointSize();
  const int smallest = std::min(given, kSmallestFittedPoints);
  const auto fits = [&] {
    return label->sizeHint().width() <= width && NeededHeight(*label) <= height;
  };
  label->setFont(DefaultFont(given, bold));
  label->setText(text);
  if (label->sizeHint().width() <= width) {
    return;  // as wide as the window or less: left as it is
  }
  for (int size = given; size >= smallest; --size) {
    label->setFont(DefaultFont(size, bold));
    label->setText(text);
    if (fits()) {
      return;
    }
    if (const std::optional<QString> broken =
            BreakWideLines(text, QFontMetrics(label->font()), width)) {
      label->setText(*broken);
      if (fits()) {
        return;
      }
    }
  }
  // Nothing fits: the smallest size, broken where that narrows it.
  label->setText(text);
  if (const std::optional<QString> broken =
          BreakWideLines(text, QFontMetrics(label->font()), width)) {
    label->setText(*broken);
    if (NeededHeight(*label) > height) {
      label->setText(text);
    }
  }
}

}  // namespace qevra::ui
