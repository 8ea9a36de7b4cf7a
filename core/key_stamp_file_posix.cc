// core/key_stamp_file_posix.cc
//
// Whether others can read the key file: its group and other read bits.
#include <sys/stat.h>

#include "core/key_stamp_file.h"

namespace qevra::core {

KeyFileAccess KeyFileOpenToOthers(const std::filesystem::path& key_file) {
  struct stat st {};
  if (::stat(key_file.c_str(), &st) != 0) {
    return KeyFileAccess::kUnknown;
  }
  return (st.st_mode & (S_IRGRP | S_IROTH)) != 0 ? KeyFileAccess::kOpenToOthers
                                                 : KeyFileAccess::kOwnerOnly;
}

}  // namespace qevra::core
