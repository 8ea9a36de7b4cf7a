// ui/given_files.h
//
// Files handed to the program from outside its windows: the paths on its command line, and
// those a later start in the same working folder passes on (ui/single_instance.h). They
// go where a drop on the menu's panels sends them: every file an an_ file (by the
// base-name rule) opens the batch decryption tool, anything else the batch encryption
// tool, as files chosen in its dialog; nothing runs before its run button is pressed.
// Folders, paths that are not there and files of no kind of the program are refused, all
// in one message, and never reach a tool.
//
// ParseCommandLine and SortGivenFiles are plain functions (SortGivenFiles looks at the
// file system); OpenGivenFiles is for the UI thread only.
#pragma once

#include <filesystem>
#include <functional>
#include <vector>

#include <QString>
#include <QStringList>

#include "ui/drop_target.h"

class QWidget;

namespace qevra::ui {

// What the command line holds, once Qt has taken its own options from it.
struct CommandLine {
  std::vector<std::filesystem::path> paths;  // absolute, in the order given
  QStringList unknown_options;               // the program has no options of its own
};

// Reads `args` (without the program's name): every argument is a path, made absolute
// against `working_folder`, except that before the first "--" an argument that begins
// with "-" is an option. That first "--" is no path; a later one is.
CommandLine ParseCommandLine(const QStringList& args, const std::filesystem::path& working_folder);

// Where given paths go.
struct GivenFiles {
  DropPanel tool = DropPanel::kNone;           // whose batch tool takes `files`; kNone: no files
  std::vector<std::filesystem::path> files;    // regular files of the kinds, in the given order
  std::vector<std::filesystem::path> refused;  // the rest, in the given order
};

// Sorts `paths` into files (regular files, also through symbolic links, whose suffix is
// one of the kinds) and the refused rest, and picks the tool for the files. The count is
// not checked here: more than 100 files go to their tool, which refuses them as it
// refuses 101 chosen files.
GivenFiles SortGivenFiles(const std::vector<std::filesystem::path>& paths);

// Opens on `files` the batch tool of `panel`, as a drop there does (the menu gives it).
using OpenOnPanel = std::function<void(DropPanel panel, std::vector<std::filesystem::path> files)>;

// The message for refused paths: what they are, and their names (the first ten).
QString RefusedMessage(const std::vector<std::filesystem::path>& refused);

// Opens `given` over `menu`: its files in their tool through `open`, and, when some paths
// were refused, one message box above the tool windows that does not wait for an answer.
void OpenGivenFiles(QWidget* menu, const OpenOnPanel& open, GivenFiles given);

}  // namespace qevra::ui
