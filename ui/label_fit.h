// ui/label_fit.h
//
// Fitting a message into the width of its window: where a Japanese line may be broken,
// the break that gives the most even lines, and the size and text a label takes so that
// its message is shown whole (ui/widgets.h's AddLabel uses it for every tool screen).
//
// UI thread only.
#pragma once

#include <optional>
#include <vector>

#include <QString>

class QFontMetrics;
class QLabel;

namespace qevra::ui {

// No message is made smaller than this to fit; a font already smaller is kept.
inline constexpr int kSmallestFittedPoints = 11;

// Where `line` may be broken: the indexes (in UTF-16 units) of the characters that would
// begin the second line. A line breaks after 、 。 ， ． ) and ）, before ( （ and 「, before
// a space (ordinary or ideographic), and where a run of hiragana (the long-vowel mark
// included) ends and a word begins in kanji, katakana, or Latin letters or digits of
// either width. Never before the first character. Ascending.
std::vector<qsizetype> NaturalBreaks(const QString& line);

// `line` broken in two at the natural break that makes the wider half narrowest in
// `metrics` (the second half without the spaces around it); nullopt when it has no
// natural break.
std::optional<QString> BreakInTwo(const QString& line, const QFontMetrics& metrics);

// The height a label needs to show its lines whole: one line spacing a line, less the
// font's descent under the last line.
int NeededHeight(const QLabel& label);

// Sets `label`'s font (the default family at `points`, 0 for the default size, bold or
// not) and text to the first that fits `width` x `height`. A text no wider than `width`
// is left as it is. Otherwise, from the given size down point by point to
// kSmallestFittedPoints: the text on its lines, then each line wider than `width` broken
// once (BreakInTwo). What fits at none of these sizes is set at the smallest, broken where
// the breaks still fit the height.
void FitLabel(QLabel* label, const QString& text, int points, bool bold, int width, int height);

}  // namespace qevra::ui
