// core/file_names_posix.cc
#include "core/file_names.h"

namespace qevra::core {

bool CanBePartOfFileNameOnThisSystem(std::u16string_view /*text*/) {
  return true;
}

}  // namespace qevra::core
