// ui/tools.h
//
// The four tools the main menu opens, each with the installation's key stamp and the conf
// folder, whose dpath.hed names the folder the file dialogs open in. Each call
// makes a new window with its own state and returns at once; the menu stays usable.
// UI thread only.
#pragma once

#include <filesystem>
#include <string>

class QWidget;

namespace qevra::ui {

// Single-file encryption tool: one file, each failure reported in detail.
// Returns the tool window, or nullptr when none was opened.
QWidget* _18emain(const std::string& tt, const std::filesystem::path& conf_dir);

// Batch encryption tool: up to 100 files, a summary at the end.
QWidget* m18emain(const std::string& tt, const std::filesystem::path& conf_dir);

// Batch decryption tool: up to 100 an_ files, a summary at the end.
QWidget* m18dmain(const std::string& tt, const std::filesystem::path& conf_dir);

// Text-entry encryption tool: a typed text and a name.
QWidget* mt18emain(const std::string& tt, const std::filesystem::path& conf_dir);

}  // namespace qevra::ui
