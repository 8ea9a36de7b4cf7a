// ui/file_tool.h
//
// The three file tools on one frame: a file dialog, a 300 x 150 tool window that shows
// what was chosen and a run button, one worker thread per run, and the result in the same
// window. `_18emain`, `m18emain` and `m18dmain` (ui/tools.h) open the dialog and then one
// of the Open* functions below, which tests and dropped files call directly.
//
// UI thread only.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <QString>

#include "core/cipher_params.h"

class QWidget;

namespace qevra::ui {

// Asks for files in `initial_folder`: one when `multiple` is false. Returns the chosen
// paths in the dialog's order; none when the dialog was cancelled.
using FileChooser =
    std::function<std::vector<std::filesystem::path>(const QString& initial_folder, bool multiple)>;

// Replaces the file dialog (tests choose files without one); an empty function restores it.
void SetFileChooser(FileChooser chooser);

// The folder the file dialogs open in: the first line of `conf_dir`/dpath.hed when that
// file can be read, else the working folder. An empty line, or a folder that is no longer
// there, gives an empty text: the dialog then opens in its own default folder.
QString InitialFolder(const std::filesystem::path& conf_dir);

// The tool windows, opened on what was chosen. Each makes its own window and state.
// `run_stamp` is the single-file tool's stamp, taken when its dialog closed.
QWidget* OpenSingleEncryptTool(const core::CipherParams& cipher,
                               const std::filesystem::path& chosen, const std::string& run_stamp);
QWidget* OpenBatchEncryptTool(const core::CipherParams& cipher,
                              std::vector<std::filesystem::path> chosen);
QWidget* OpenBatchDecryptTool(const core::CipherParams& cipher,
                              std::vector<std::filesystem::path> chosen);

}  // namespace qevra::ui
