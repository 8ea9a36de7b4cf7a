// ui/details_window.h
//
// The batch tools' "詳細" list: one line per chosen file, in the order chosen, with its
// name, what became of it in the single-file tool's words, and the full paths of the
// outputs the run wrote for it. The text can be selected and copied; "フォルダーを開く"
// shows the folder the outputs went to.
//
// UI thread only.
#pragma once

#include <filesystem>
#include <vector>

#include <QString>
#include <QStringList>

#include "jobs/batch.h"

class QWidget;

namespace qevra::ui {

// What a file that no job ran for shows in the list.
QString NotAnFileText();  // "anファイルではありません"
QString NotRunText();     // "未実行": the run was stopped before it came to the file

// The list's lines: "name：outcome", followed by " → " and the outputs' full paths joined
// by ", " when the run wrote any for that file.
QStringList DetailLines(const std::vector<jobs::FileReport>& reports);

// The folders the outputs went to, which are those of the chosen files (outputs lie beside
// their inputs): each once, in the order of the files, as absolute paths.
std::vector<std::filesystem::path> OutputFolders(const std::vector<jobs::FileReport>& reports);

// Opens a new details window, titled "詳細", resizable, placed under `tool_window` (above it
// when the screen has no room below) so that the tool window, kept on top, does not hide
// it. Its "フォルダーを開く" opens the one output folder, or offers a choice when the files
// came from several. Escape closes it. Deleted when closed.
QWidget* OpenDetailsWindow(const std::vector<jobs::FileReport>& reports, QWidget* tool_window);

}  // namespace qevra::ui
