// ui/viewer.h
//
// The help windows of the main menu: a UTF-8 text file shown whole, from its start, in a
// read-only scrolled view. Each call opens a new window, independent of every other.
//
// UI thread only.
#pragma once

#include <filesystem>

#include <QString>

class QWidget;

namespace qevra::ui {

// Opens a window titled `title`, `width` x `height` with its top-left corner at (10, 10)
// on the screen, showing the whole text of `file` read as UTF-8 (a byte-order mark is
// dropped; bytes that are not UTF-8 show as U+FFFD). Escape closes it; it is deleted when
// closed.
// Returns nullptr, and opens nothing, when `file` cannot be opened or read.
QWidget* OpenTextViewer(const std::filesystem::path& file, const QString& title, int width,
                        int height);

// The operating instructions: `conf_dir`/readme.txt, 700 x 600, titled "操作方法".
QWidget* OpenOperatingInstructions(const std::filesystem::path& conf_dir);

// The notes on preparing source files: `conf_dir`/texteditor.txt, 800 x 600, titled
// "テキストエディタ使用上の注意".
QWidget* OpenSourceFileNotes(const std::filesystem::path& conf_dir);

}  // namespace qevra::ui
