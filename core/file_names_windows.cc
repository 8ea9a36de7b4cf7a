// core/file_names_windows.cc
//
// The names Windows takes: the rules of core/file_names.cc.
#include "core/file_names.h"

namespace qevra::core {

bool CanBePartOfFileNameOnThisSystem(std::u16string_view text) {
  return CanBePartOfWindowsFileName(text);
}

}  // namespace qevra::core
