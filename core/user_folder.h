// core/user_folder.h
//
// Where an installed copy of the program works. A copy unpacked anywhere (the Windows zip,
// a build folder) works in the folder it is started in. The Windows installer marks its
// copy with a file kInstalledMarker beside qevra.exe; that copy works in the user's own
// folder %APPDATA%\Qevra, made with its conf\ on first start, where the shipped data files
// (icon and help texts) are copied from the program's conf\ on every start. The key stamp
// conf\tt.hed and the initial folder conf\dpath.hed there are the user's: never written,
// replaced or removed here, so an update or the uninstaller never touches them. (On Linux
// the launcher qevra-launch does the same for the Debian package.)
//
// No Qt. Called once, before the main menu is made.
#pragma once

#include <filesystem>

namespace qevra::core {

inline constexpr char kInstalledMarker[] = "qevra.installed";

enum class UserFolder {
  kHere,     // not an installed copy: the working folder stays as it is
  kEntered,  // the working folder is now the user's own folder
  kFailed,   // an installed copy whose user folder could not be made or entered
};

// `program_folder` is the folder of the running program (user_folder_posix.cc: always
// kHere; user_folder_windows.cc).
UserFolder EnterUserFolder(const std::filesystem::path& program_folder);

// The user's own folder of an installed copy whose program lies in `program_folder`,
// whether it exists yet or not; empty for a copy that is not installed, or when the
// environment does not say where it goes. On Linux a copy is installed when the shipped
// data lies in ../share/qevra/conf beside its folder, as the Debian package puts it, and
// its folder is qevra-launch's: "${XDG_DATA_HOME:-$HOME/.local/share}/qevra". On Windows,
// %APPDATA%\Qevra when kInstalledMarker lies beside the program.
std::filesystem::path InstalledUserFolder(const std::filesystem::path& program_folder);

// Makes `folder` (the user's own folder) and its conf/ where they are missing, as the
// launcher does: on Linux the folder itself readable by its user alone. Never touches
// what is in them. False when they cannot be made.
bool MakeUserFolder(const std::filesystem::path& folder);

}  // namespace qevra::core
