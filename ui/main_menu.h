// ui/main_menu.h
//
// The main menu: the program's main window. Building it loads the installation's key
// stamp, which the menu keeps for its lifetime and hands to each tool it opens. It also
// shows the two help texts, stores the folder the file dialogs open in (conf/dpath.hed)
// and ends the program after a confirmed exit. Files dropped onto the encryption panel
// open the batch encryption tool with them, and onto the decryption panel the batch
// decryption tool, as if they had been chosen in that tool's dialog.
//
// Everything the menu reaches outside itself comes in through MenuEnvironment, so tests
// can give it a temporary conf folder, answer its questions and see which tool a button
// opens. UI thread only.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <QString>

#include "core/cipher_params.h"
#include "core/clock.h"
#include "formats/file_kinds.h"
#include "ui/file_tool.h"
#include "ui/given_files.h"
#include "ui/tools.h"

class QWidget;

namespace qevra::ui {

// Asks a yes/no question in a box over `parent`; true for yes.
using AskYesNo = std::function<bool(QWidget* parent, const QString& title, const QString& text)>;
// Shows the folder chooser over `parent`; the chosen folder, or an empty text if cancelled.
using ChooseFolder = std::function<QString(QWidget* parent)>;
// Shows an error box and returns when the user has closed it.
using ShowError = std::function<void(const QString& title, const QString& text)>;
// Opens a tool with the key stamp and the conf folder (where the file tools find
// dpath.hed); the tool's window, or nullptr when it opened none.
using OpenTool =
    std::function<QWidget*(const std::string& tt, const std::filesystem::path& conf_dir)>;
// Opens a batch tool on files already chosen; the tool's window.
using OpenToolOnFiles = std::function<QWidget*(const core::CipherParams& cipher,
                                               std::vector<std::filesystem::path> files)>;

// The real ones: Qt's question box, Qt's folder chooser (no initial folder, no title of
// ours), Qt's critical message box, and the end of the program (every window closed, then
// the event loop told to end).
bool AskYesNoBox(QWidget* parent, const QString& title, const QString& text);
QString ChooseFolderDialog(QWidget* parent);
void ShowErrorBox(const QString& title, const QString& text);
void EndProgram();

struct MenuEnvironment {
  std::filesystem::path conf_dir = "conf";  // relative to the working folder
  std::function<std::string()> now_key_stamp = core::NowKeyStamp;
  AskYesNo ask_yes_no = AskYesNoBox;
  ChooseFolder choose_folder = ChooseFolderDialog;
  ShowError show_error = ShowErrorBox;
  std::function<void()> end_program = EndProgram;
  OpenTool single_file_encrypt = _18emain;
  OpenTool batch_encrypt = m18emain;
  OpenTool batch_decrypt = m18dmain;
  OpenTool text_entry = mt18emain;
  // The kinds the menu lists under "※入力可能ファイル", one line each in this order.
  std::span<const formats::FileKindRow> kinds = formats::FileKinds();
  // Files dropped onto a panel, with the cipher parameters of the menu's key stamp.
  OpenToolOnFiles encrypt_dropped = OpenBatchEncryptTool;
  OpenToolOnFiles decrypt_dropped = OpenBatchDecryptTool;
  // Called once the menu is built, with what opens files handed to the program from
  // outside its windows (ui/given_files.h) as a drop on a panel does. What it is given
  // does nothing once the menu is gone. Empty: not called.
  std::function<void(OpenOnPanel open)> offer_open_on_panel;
};

// Builds the menu window (not shown yet): 700 x 500, centred, fixed in size, titled
// "Qevra", with `conf_dir`/favicon.ico as every window's icon when that file is there.
// When the key stamp cannot be loaded or created, or the key file is damaged, shows one
// error box, leaves conf/tt.hed as it was and returns nullptr: the program should end.
// When it has just created the key file, the menu, once shown, tells where that file is
// (ui/key_notice.h); at later starts it does not.
// The lines of `env.kinds` stand at equal steps between their heading "※入力可能ファイル" and
// "終了", at 14 points while they fit and smaller past it, never under 11 points.
// Tab goes through the buttons in reading order (the top row, the encryption panel from
// the top, the decryption panel, "終了"); Space, Enter and Return press the one in focus.
std::unique_ptr<QWidget> MakeMainMenu(const MenuEnvironment& env);

}  // namespace qevra::ui
