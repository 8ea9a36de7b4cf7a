// ui/widgets.h
//
// Builders shared by every window: fonts, sizes in text units, colours, placement on the
// screen, and the 300 x 150 tool and result windows with their two stacks (labels from
// the top, buttons from the bottom). Builders show() what they add, so a screen is
// complete when the function that builds it returns. Also how windows come to the front:
// with or without the keyboard, and the dialogs above the windows kept on top.
//
// UI thread only.
#pragma once

#include <initializer_list>

#include <QColor>
#include <QFont>
#include <QPoint>
#include <QSize>
#include <QString>

class QFontMetrics;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace qevra::ui {

// How a label looks. `points` 0 keeps the default font's size; an invalid colour keeps
// the default colour (and an invalid background leaves the label unpainted, showing its
// window behind it).
struct LabelStyle {
  int points = 0;
  bool bold = false;
  QColor color;
  QColor background;
};

// Makes a Japanese family the application's default font family when one is installed
// (on Windows Yu Gothic UI, Meiryo UI or MS UI Gothic; else Noto Sans CJK JP or
// IPAGothic), keeping the default size, so that kanji take their Japanese shapes whatever
// the locale. Returns the family chosen; empty when none is installed and the default
// stays as it was.
QString UseJapaneseDefaultFont();

// Installs Qt's own Japanese texts (the qtbase_ja catalogue: the file dialogs' labels and
// buttons, the question boxes' はい and いいえ), whatever the locale, since every other
// text of the program is Japanese. Returns false when the catalogue is not installed;
// Qt's texts then stay English.
bool UseJapaneseQtTexts();

// The application's default font family at `points` points (0: the default size).
QFont DefaultFont(int points, bool bold = false);

// A size given in text units of `font`: `chars` times the width of "0" wide and `lines`
// times the font's em height (its size in pixels) high. The em height, not Qt's line
// spacing, is the line: the CJK fonts' line spacing is nearly one and a half em, and fixed
// layouts measured in lines would not fit their windows.
QSize TextUnits(const QFont& font, int chars, int lines);

// Sets the background and text colours of a label or a button (an invalid colour keeps
// the default). A valid background makes the widget paint it; a button given one is drawn
// in the Fusion style, which paints its face in that colour on every platform.
void SetColours(QWidget* widget, const QColor& background, const QColor& text);

// The top-left corner that centres a window of `width` x `height` on the primary screen:
// (int(ww / 2 - width / 2), int(wh / 2 - height / 2)).
QPoint CentredTopLeft(int width, int height);

// Gives a top-level window its size and puts its top-left corner (the frame's, where the
// window manager draws one) at (`x`, `y`) on the screen. Does not fix the size.
void PlaceWindow(QWidget* window, int x, int y, int width, int height);

// A new tool or result window: titled `title`, 300 x 150, centred on the screen, fixed in
// size, kept above other windows, deleted when closed. Not shown yet.
QWidget* MakeToolWindow(const QString& title);

// The two stacks of a window made by MakeToolWindow.
// Top: labels from the top down, each at its natural size and centred across the width
// (AddLabel fits a message to the window; a text that still does not fit is cut off at
// both edges).
// Bottom: buttons from the bottom up (the last added is the highest), each across the
// width with 10 pixels of padding on every side.
QVBoxLayout* TopStack(QWidget* tool_window);
QVBoxLayout* BottomStack(QWidget* tool_window);

// Adds a label under the labels already in `stack` and shows it. The label may later be
// hidden or deleted; the stack closes up.
//
// A text wider than the window is fitted into the window's width and into the height
// that the labels above and the buttons below leave it (a window with no button yet
// keeps the room of one); a text no wider than the window is left as it is. Each line
// wider than the window is broken once, at the natural break that gives the most even
// lines (after 、 or 。, at a space, before an opening bracket, or where a run of hiragana
// ends and a word in kanji, katakana or Latin letters begins: ui/label_fit.h). Where
// neither one line nor two lines fit, the font is made smaller point by point, not below
// 11 points (a font already smaller is kept as it is), and at each size one line is tried
// before two. What fits at none of these sizes is shown at the smallest, cut at both
// edges. MessageOf gives the text as it was given. A label's height fits when it holds its
// lines but the space below the last line's baseline (NeededHeight), which the CJK fonts
// make large and the glyphs barely reach into.
QLabel* AddLabel(QVBoxLayout& stack, const QString& text, const LabelStyle& style = {});

// The text a label of AddLabel was given, without the line break that fitting may have
// added (a line feed in the given text stays).
QString MessageOf(const QLabel* label);

// `name` shortened in the middle ("…") to fit `room` pixels in `metrics`: the end keeps up
// to three fifths of the room. As it is when it fits.
QString ShortenInMiddle(const QString& name, const QFontMetrics& metrics, int room);

// Adds a label "`prefix``name`" in the default font, with `name` shortened in the middle
// ("…") so that the label fits the window's width: the end of the name keeps up to three
// fifths of the room, so that a run stamp at its end stays in view.
// Its tooltip is `whole`, the full path.
QLabel* AddFileNameLabel(QVBoxLayout& stack, const QString& prefix, const QString& name,
                         const QString& whole);

// Adds an empty label `lines` lines high in the default font (2: its text is a line feed).
QLabel* AddBlank(QVBoxLayout& stack, int lines = 1);

// The styles the tool and result windows share: the "Error" heading (20 points, red on
// yellow), a message (15 points) and a red message (15 points).
LabelStyle ErrorHeadingStyle();
LabelStyle MessageStyle();
LabelStyle RedMessageStyle();

// One line of a screen: a label, or a blank when `text` is null.
struct ScreenLine {
  QString text;
  LabelStyle style;
};

// Adds `lines` to `stack`, in order.
void AddLines(QVBoxLayout& stack, std::initializer_list<ScreenLine> lines);

// Adds a button above the buttons already in `stack`, in the default font with black text
// on `background`, and shows it. Tab reaches it; Space, Enter and Return press it.
QPushButton* AddButton(QVBoxLayout& stack, const QString& text, const QColor& background);

// Adds the close button "終了" (white, asking for 20 characters of width but stretched
// like every button), which closes `window`; so does Escape while `window` is active.
// It takes the focus when no shown widget of `window` has it.
QPushButton* AddCloseButton(QVBoxLayout& stack, QWidget* window);

// Keeps `window` above all other windows from now on, brings it to the front and gives
// it the keyboard. For a window the user's own press has just opened.
void KeepOnTop(QWidget* window);

// Keeps `window` above all other windows and brings it to the front without taking the
// keyboard from the window the user is typing in: for a window that changes while the
// user may be elsewhere (a run's result). Its focus widget takes the keyboard when the
// user activates it. A question or dialog that is open stays above it.
void RaiseWithoutActivating(QWidget* window);

// Makes a dialog that is not shown yet (a question, a message box, a file or folder
// dialog) appear above the windows kept on top, so that nothing the user must answer
// lies under a tool window.
void KeepAboveToolWindows(QWidget* dialog);

}  // namespace qevra::ui
