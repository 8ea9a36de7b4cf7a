// core/user_folder_posix.cc
//
// The Debian package's launcher, qevra-launch, makes and enters the user's folder.
#include "core/user_folder.h"

namespace qevra::core {

UserFolder EnterUserFolder(const std::filesystem::path& /*program_folder*/) {
  return UserFolder::kHere;
}

}  // namespace qevra::core
