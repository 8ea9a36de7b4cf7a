// ui/accessibility.h
//
// What a screen reader hears of the windows, beyond what Qt exposes by itself: the result
// of a tool or result window as the description of the window and of its focused close
// button, a result that arrives on its own announced as a notification, every window a
// window to a screen reader, and the blank spacer labels kept out of the accessible tree. Nothing
// here changes what is painted.
//
// UI thread only.
#pragma once

#include <QString>

class QWidget;

namespace qevra::ui {

// Installs the program's accessible interfaces: a window made from a plain QWidget has
// the window role (a frame to AT-SPI), a label made by AnnounceResult has the
// notification role, and a label with no text and no accessible name (a blank or double
// blank of a tool window) is invisible to assistive technology. Call once, after the
// application object is made and before any window is shown; later calls do nothing.
void InstallAccessibleRoles();

// The message a tool or result window shows: its shown labels, top down, without the
// blanks, each line feed read as a space, joined by spaces ("Error 中断されました").
QString ScreenMessage(QWidget* tool_window);

// Gives the window and its focus widget (the close button on a result screen) the
// window's ScreenMessage as accessible description, so that opening or focusing it reads
// the result; the close button's adds "。この画面を閉じます", which tells it from the
// menu's "終了". Call once the screen's labels are all added.
void DescribeResult(QWidget* tool_window);

// DescribeResult, and a result that arrives while the user may be in another window (a
// finished run) is announced: an empty, unpainted label of `tool_window` with the
// notification role, named "<window title> <message>", is shown. Call once a run's
// result screen is complete.
void AnnounceResult(QWidget* tool_window);

}  // namespace qevra::ui
