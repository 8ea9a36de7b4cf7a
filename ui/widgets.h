// ui/widgets.h
//
// Builders shared by every window: fonts, sizes in text units, colours, placement on the
// screen, and the 300 x 150 tool and result windows with their two stacks (labels from
// the top, buttons from the bottom). Builders show() what they add, so a screen is
// complete when the function that builds it returns.
//
// UI thread only.
#pragma once

#include <initializer_list>

#include <QColor>
#include <QFont>
#include <QPoint>
#include <QSize>
#include <QString>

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
// (Noto Sans CJK JP, else IPAGothic), keeping the default size, so that kanji take their
// Japanese shapes whatever the locale. Returns the family chosen; empty when neither is
// installed and the default stays as it was.
QString UseJapaneseDefaultFont();

// The application's default font family at `points` points (0: the default size).
QFont DefaultFont(int points, bool bold = false);

// A size given in text units of `font`: `chars` times the width of "0" wide and `lines`
// times the font's em height (its size in pixels) high. The em height, not Qt's line
// spacing, is the line: the CJK fonts' line spacing is nearly one and a half em, and fixed
// layouts measured in lines would not fit their windows.
QSize TextUnits(const QFont& font, int chars, int lines);

// Sets the background and text colours of a label or a button (an invalid colour keeps
// the default). A valid background makes the widget paint it.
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
// Top: labels from the top down, each at its natural size and centred across the width;
// a text too long for the window is cut off at both edges.
// Bottom: buttons from the bottom up (the last added is the highest), each across the
// width with 10 pixels of padding on every side.
QVBoxLayout* TopStack(QWidget* tool_window);
QVBoxLayout* BottomStack(QWidget* tool_window);

// Adds a label under the labels already in `stack` and shows it. The label may later be
// hidden or deleted; the stack closes up.
QLabel* AddLabel(QVBoxLayout& stack, const QString& text, const LabelStyle& style = {});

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

// Keeps `window` above all other windows from now on, and brings it to the front.
void KeepOnTop(QWidget* window);

}  // namespace qevra::ui
