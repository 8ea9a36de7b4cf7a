// ui/single_instance_windows.cc
//
// On Windows each start works alone: there is no socket to hand paths to, so every start
// opens its own menu with the files it was given.
#include "ui/single_instance.h"

namespace qevra::ui {

QString InstanceSocket(const std::filesystem::path& /*working_folder*/) {
  return {};
}

StartClaim ClaimOrHandOver(const QString& /*socket*/,
                           const std::vector<std::filesystem::path>& /*paths*/,
                           std::chrono::milliseconds /*patience*/) {
  return {};  // kAlone
}

bool Listen(RunningInstance& /*instance*/, TakePaths /*take*/) {
  return false;
}

}  // namespace qevra::ui
