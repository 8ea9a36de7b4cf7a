// tests/core/file_read_rows.h
//
// The table row and its check shared by the portable and the POSIX tests of the
// regular-file reader: what is made at dir/"f", and what reading it must give.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "core/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace qevra::core::file_read_rows {

inline const char* Name(FileReadStatus status) {
  switch (status) {
    case FileReadStatus::kRead:
      return "kRead";
    case FileReadStatus::kMissing:
      return "kMissing";
    case FileReadStatus::kUnreadable:
      return "kUnreadable";
  }
  return "?";
}

struct Row {
  const char* rule;
  std::function<void(const std::filesystem::path& dir)> make;  // makes dir/"f" (or does not)
  FileReadStatus want;
  std::string bytes;
};

inline void Check(const Row& r) {
  const testing_support::TempDir dir;
  r.make(dir);
  const FileRead read = ReadRegularFile(dir.path() / "f");
  EXPECT_STREQ(Name(read.status), Name(r.want)) << r.rule;
  EXPECT_EQ(read.bytes, r.bytes) << r.rule;
  EXPECT_EQ(ReadFileBytes(dir.path() / "f").has_value(), r.want == FileReadStatus::kRead) << r.rule;
}

}  // namespace qevra::core::file_read_rows
