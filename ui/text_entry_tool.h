// ui/text_entry_tool.h
//
// The text-entry tool: a window to type or paste a text and give it a name; its
// "暗号化" button shows the result window, and closes the entry window on success (or
// when it holds neither text nor name); on any other failure the entry window stays
// open with what was typed, under the result. The one job runs on the UI
// thread. `mt18emain` (ui/tools.h) opens it with the key stamp.
//
// Tab in the text box types a tab; Ctrl+Tab and Ctrl+Shift+Tab leave the box. Escape
// closes the window, writing nothing. The name entry and the text box have accessible
// names ("ファイル名", "暗号化したい文章") for a screen reader.
//
// UI thread only.
#pragma once

#include <filesystem>

#include "core/cipher_params.h"

class QWidget;

namespace qevra::ui {

// Opens a new entry window whose outputs go to `working_folder`.
QWidget* OpenTextEntryTool(const core::CipherParams& cipher,
                           const std::filesystem::path& working_folder);

}  // namespace qevra::ui
