// tests/support/file_mode.h
//
// Permission bits in tests: a umask set for a while, and the bits a file has.
#pragma once

#include <filesystem>

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace qevra::testing_support {

// Sets the process's umask while it lives.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;
  ~ScopedUmask() { ::umask(old_); }

 private:
  mode_t old_;
};

// The permission bits of `path` itself (a symbolic link is not followed); fails the test
// when there is nothing at `path`.
inline mode_t ModeOf(const std::filesystem::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

}  // namespace qevra::testing_support
