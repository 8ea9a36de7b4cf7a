// tests/core/key_stamp_helpers.h
//
// What the portable and the POSIX tests of the key file share: the clocks handed to the
// loader, status names for messages, and a listing that shows whether the loader wrote.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "core/key_stamp_file.h"
#include "tests/support/temp_dir.h"

namespace qevra::core::key_stamp_helpers {

inline std::string FixedNow() {
  return "20240102030405";
}

inline std::string NeverCalled() {
  ADD_FAILURE() << "a new stamp was made although a key file exists";
  return "19700101000000";
}

inline const char* Name(KeyStampStatus status) {
  switch (status) {
    case KeyStampStatus::kRead:
      return "kRead";
    case KeyStampStatus::kCreated:
      return "kCreated";
    case KeyStampStatus::kConfMissing:
      return "kConfMissing";
    case KeyStampStatus::kCannotWrite:
      return "kCannotWrite";
    case KeyStampStatus::kCannotRead:
      return "kCannotRead";
  }
  return "?";
}

// What has a name in `dir`, and what each entry is: a changed kind, a changed link target
// or a new entry shows that the loader wrote something.
inline std::vector<std::string> Entries(const std::filesystem::path& dir) {
  namespace fs = std::filesystem;
  std::vector<std::string> entries;
  for (const std::string& name : testing_support::FileNames(dir)) {
    std::error_code ec;
    const fs::path path = dir / name;
    const fs::file_status status = fs::symlink_status(path, ec);
    std::string entry = name + " " + std::to_string(static_cast<int>(status.type()));
    if (fs::is_symlink(status)) {
      entry += " -> " + fs::read_symlink(path, ec).string();
    } else if (fs::is_regular_file(status)) {
      entry += " = " + testing_support::ReadFile(path);
    }
    entries.push_back(entry);
  }
  return entries;
}

}  // namespace qevra::core::key_stamp_helpers
