// core/file_names_posix.cc
//
// The names a POSIX system takes: any text without a "/" or NUL, which the callers
// already keep out.
#include "core/file_names.h"

namespace qevra::core {

bool CanBePartOfFileNameOnThisSystem(std::u16string_view /*text*/) {
  return true;
}

}  // namespace qevra::core
