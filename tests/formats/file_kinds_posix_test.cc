// tests/formats/file_kinds_posix_test.cc
//
// Every kind's readers, given what is not a regular file under the kind's suffix (a FIFO
// without a writer, a socket, a device, a folder): refused at once in both directions,
// never waited on, and the thing left as it was.
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include "formats/file_kinds.h"
#include "tests/support/bound_socket.h"
#include "tests/support/temp_dir.h"

namespace qevra::formats {
namespace {

namespace fs = std::filesystem;
using testing_support::BindSocket;
using testing_support::TempDir;

TEST(FileKindsPosixTest, WhatIsNotARegularFileIsRefusedAtOnceByEveryKind) {
  const struct {
    const char* what;
    fs::file_type type;
    std::function<void(const fs::path&)> make;
  } kThings[] = {
      {"a FIFO without a writer", fs::file_type::fifo,
       [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
      {"a socket", fs::file_type::socket, [](const fs::path& p) { BindSocket(p); }},
      {"a link to a device", fs::file_type::symlink,
       [](const fs::path& p) { fs::create_symlink("/dev/null", p); }},
      {"a folder", fs::file_type::directory, [](const fs::path& p) { fs::create_directory(p); }},
  };
  const Encoding order[] = {Encoding::kUtf8};
  for (const FileKindRow& kind : FileKinds()) {
    const std::u16string suffix(kind.suffix);
    for (const auto& thing : kThings) {
      for (const bool encrypt : {true, false}) {
        const std::string why = std::string(thing.what) + " " + fs::path(suffix).string() +
                                (encrypt ? " read for encryption" : " read as an an_ file");
        const TempDir dir;
        const fs::path path = dir.path() / (u"in" + suffix);
        thing.make(path);
        const Outcome outcome =
            encrypt ? kind.read_input(path, {.text_order = order, .character_limit = 2000}).outcome
                    : kind.read_an_file(path, {}).outcome;
        if (encrypt) {  // each kind names its own failure: any but success
          EXPECT_NE(outcome, Outcome::kDone) << why;
          EXPECT_NE(outcome, Outcome::kStopped) << why;
        } else {
          EXPECT_EQ(outcome, Outcome::kReadError) << why;
        }
        EXPECT_EQ(fs::symlink_status(path).type(), thing.type) << why;
      }
    }
  }
}

}  // namespace
}  // namespace qevra::formats
