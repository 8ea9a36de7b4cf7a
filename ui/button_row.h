// ui/button_row.h
//
// A second button on a 300 x 150 result window. Two buttons stacked would not leave room
// for a two-line result, so the new one goes beside the close button, on its left, and
// the two share the window's width.
//
// UI thread only.
#pragma once

#include <QColor>
#include <QString>

class QPushButton;
class QVBoxLayout;

namespace qevra::ui {

// Puts a new button (black text on `background`) on the left of `close`, which must be
// in `stack` (a window's bottom stack), and shows it. Tab goes from the new button to
// `close`; the focus stays where it was.
QPushButton* AddButtonBeside(QVBoxLayout& stack, QPushButton* close, const QString& text,
                             const QColor& background);

}  // namespace qevra::ui
