// ui/open_folder.h
//
// "フォルダーを開く": shows a folder in the desktop's file manager. Every window that
// offers it goes through OpenFolder, so tests can see which folder was asked for without
// starting a file manager.
//
// UI thread only.
#pragma once

#include <filesystem>
#include <functional>

namespace qevra::ui {

// Asks the desktop to open `folder` (made absolute against the working folder).
void OpenFolder(const std::filesystem::path& folder);

// Replaces what OpenFolder does (tests record the folder); an empty function restores the
// desktop's file manager.
using FolderOpener = std::function<void(const std::filesystem::path& folder)>;
void SetFolderOpenerForTesting(FolderOpener opener);

}  // namespace qevra::ui
