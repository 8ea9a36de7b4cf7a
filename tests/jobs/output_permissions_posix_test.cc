// tests/jobs/output_permissions_posix_test.cc
//
// Outputs keep the privacy of what they were made from: the an_ file and the source copy
// take the input's permission bits, the decrypted file those of its an_ file, all within
// the umask. Typed text has no file to follow and gets the usual 0666 less the umask.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "formats/docx_file.h"
#include "jobs/decrypt_job.h"
#include "jobs/encrypt_job.h"
#include "jobs/text_entry_job.h"
#include "tests/support/file_mode.h"
#include "tests/support/temp_dir.h"

namespace qevra::jobs {

using formats::Outcome;

namespace {

namespace fs = std::filesystem;
using testing_support::FileNames;
using testing_support::ModeOf;
using testing_support::ScopedUmask;
using testing_support::TempDir;
using testing_support::WriteFile;

constexpr core::CipherParams kCipher = {.tobisu = 31, .rtnum = 205};
constexpr char kStamp[] = "2024-01-02_03-04-05";

void SetMode(const fs::path& path, mode_t mode) {
  ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

TEST(OutputPermissionsTest, EveryOutputTakesTheBitsOfItsInputWithinTheUmask) {
  const struct {
    const char* suffix;
    std::string bytes;
  } inputs[] = {
      {".txt", "本文"},
      {".csv", "a,b\r\n"},
      {".docx", *formats::BuildDocx({u"段落"})},
  };
  constexpr struct {
    const char* rule;
    mode_t input;
    mode_t an_file;  // set on the an_ file before it is decrypted
    mode_t umask;
    mode_t want_encrypted;
    mode_t want_decrypted;
  } kCases[] = {
      {"private inputs give private outputs", 0600, 0600, 022, 0600, 0600},
      {"the group keeps its read bit", 0640, 0640, 022, 0640, 0640},
      {"the decrypted file follows its an_ file", 0644, 0600, 022, 0644, 0600},
      {"never wider than the umask", 0666, 0664, 077, 0600, 0600},
  };
  for (const auto& input : inputs) {
    for (const auto& c : kCases) {
      const std::string why = std::string(c.rule) + ", " + input.suffix;
      const ScopedUmask umask(c.umask);
      const TempDir dir;
      const fs::path path = WriteFile(dir, std::string("in") + input.suffix, input.bytes);
      SetMode(path, c.input);
      ASSERT_EQ(EncryptFile(path, {.cipher = kCipher, .run_stamp = kStamp}).outcome, Outcome::kDone)
          << why;
      const fs::path an_file = dir.path() / ("an_in_" + std::string(kStamp) + input.suffix);
      const fs::path copy = dir.path() / ("ge_in_" + std::string(kStamp) + input.suffix);
      EXPECT_EQ(ModeOf(an_file), c.want_encrypted) << why << ": an_ file";
      EXPECT_EQ(ModeOf(copy), c.want_encrypted) << why << ": source copy";

      SetMode(an_file, c.an_file);
      ASSERT_EQ(DecryptFile(an_file, u"in_", {.cipher = kCipher, .run_stamp = kStamp}).outcome,
                Outcome::kDone)
          << why;
      EXPECT_EQ(ModeOf(dir.path() / ("fu_in_" + std::string(kStamp) + input.suffix)),
                c.want_decrypted)
          << why << ": decrypted file";
      EXPECT_EQ(FileNames(dir).size(), 4u) << why;
    }
  }
}

TEST(OutputPermissionsTest, TypedTextGetsTheUsualPermissions) {
  for (const mode_t mask : {mode_t{022}, mode_t{027}, mode_t{077}}) {
    const ScopedUmask umask(mask);
    const TempDir dir;
    ASSERT_EQ(EncryptTypedText(dir, u"メモ", u"文", kCipher, kStamp), Outcome::kDone);
    for (const std::string& name : FileNames(dir)) {
      EXPECT_EQ(ModeOf(dir.path() / fs::u8path(name)), 0666 & ~mask) << name << " " << mask;
    }
    EXPECT_EQ(FileNames(dir).size(), 2u);
  }
}

}  // namespace
}  // namespace qevra::jobs
