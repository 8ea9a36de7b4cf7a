// core/user_folder_posix.cc
//
// The Debian package's launcher, qevra-launch, makes and enters the user's folder for the
// windows; the command line finds and makes the same folder here.
#include <cerrno>
#include <cstdlib>
#include <system_error>

#include <sys/stat.h>

#include "core/user_folder.h"

namespace qevra::core {

namespace fs = std::filesystem;

UserFolder EnterUserFolder(const fs::path& /*program_folder*/) {
  return UserFolder::kHere;
}

fs::path InstalledUserFolder(const fs::path& program_folder) {
  std::error_code ec;
  if (program_folder.empty() ||
      !fs::is_regular_file(program_folder / ".." / "share" / "qevra" / "conf" / "readme.txt", ec)) {
    return {};
  }
  // An XDG_DATA_HOME that is not an absolute path is to be ignored.
  const char* data_home = std::getenv("XDG_DATA_HOME");
  if (data_home != nullptr && data_home[0] == '/') {
    return fs::path(data_home) / "qevra";
  }
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] == '\0') {
    return {};
  }
  return fs::path(home) / ".local" / "share" / "qevra";
}

bool MakeUserFolder(const fs::path& folder) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    if (folder.has_parent_path()) {
      fs::create_directories(folder.parent_path(), ec);
    }
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
      return false;
    }
  }
  const fs::path conf = folder / "conf";
  if (!fs::is_directory(conf, ec) && ::mkdir(conf.c_str(), 0777) != 0 && errno != EEXIST) {
    return false;
  }
  return fs::is_directory(conf, ec);
}

}  // namespace qevra::core
