// ui/key_notice.h
//
// The notice of a new key file, shown once, at the start that created conf/tt.hed: where
// the key file is, that files encrypted here decrypt only with it, and to keep a copy of
// it in a safe place. It never shows the stamp itself.
//
// UI thread only.
#pragma once

#include <filesystem>

class QWidget;

namespace qevra::ui {

// Opens the notice window "鍵ファイル" over `parent` (which may be nullptr) for the key
// file `key_file`, named by its full path; its "フォルダーを開く" opens the key file's
// folder and "OK" closes it. Not modal; deleted when closed. The whole notice is the
// accessible description of the window and of "OK", so a screen reader reads it.
QWidget* ShowKeyNotice(const std::filesystem::path& key_file, QWidget* parent);

// Shows the notice over `menu` once `menu` has been shown for the first time, after the
// events of that showing have been handled, so the notice lies above the menu.
void ShowKeyNoticeWhenShown(QWidget* menu, const std::filesystem::path& key_file);

}  // namespace qevra::ui
