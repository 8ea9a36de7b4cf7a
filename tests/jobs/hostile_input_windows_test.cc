// tests/jobs/hostile_input_windows_test.cc
//
// Inputs that only Windows has: a file another program holds open without sharing it
// (Excel its open workbooks), and names that Windows opens as a device or as another file.
// Each is a read error in both directions, with nothing written.
#include <windows.h>
// windows.h names two functions of its own like the jobs.
#undef DecryptFile
#undef EncryptFile

#include <gtest/gtest.h>

#include "formats/docx_file.h"
#include "jobs/decrypt_job.h"
#include "jobs/encrypt_job.h"
#include "tests/support/temp_dir.h"

namespace qevra::jobs {

using formats::Outcome;

namespace {

namespace fs = std::filesystem;
using testing_support::FileNames;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

constexpr core::CipherParams kCipher = {.tobisu = 23, .rtnum = 417};
constexpr char kStamp[] = "2024-01-02_03-04-05";
constexpr char kAnStem[] = "an_in_2024-01-02_03-04-05";

Outcome Encrypt(const fs::path& input) {
  return EncryptFile(input, {.cipher = kCipher, .run_stamp = kStamp}).outcome;
}

Outcome Decrypt(const fs::path& an_file) {
  return DecryptFile(an_file, u"in_", {.cipher = kCipher, .run_stamp = kStamp}).outcome;
}

struct Kind {
  const char* suffix;
  std::string bytes;
  Outcome encrypt_want;
};

std::vector<Kind> Kinds() {
  return {{".txt", "text", Outcome::kUnreadableText},
          {".csv", "a,b\r\n", Outcome::kUnreadableText},
          {".docx", *formats::BuildDocx({u"段落"}), Outcome::kWordReadError}};
}

TEST(HostileInputWindowsTest, AnInputHeldOpenWithoutSharingIsAReadErrorWithNothingWritten) {
  for (const Kind& kind : Kinds()) {
    for (const bool encrypt : {true, false}) {
      const std::string why = std::string(kind.suffix) + (encrypt ? " encrypted" : " decrypted");
      const TempDir dir;
      const fs::path input =
          WriteFile(dir, (encrypt ? "in" : kAnStem) + std::string(kind.suffix), kind.bytes);
      const HANDLE held = CreateFileW(input.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      ASSERT_NE(held, INVALID_HANDLE_VALUE) << why;
      const Outcome outcome = encrypt ? Encrypt(input) : Decrypt(input);
      CloseHandle(held);
      EXPECT_EQ(outcome, encrypt ? kind.encrypt_want : Outcome::kReadError) << why;
      EXPECT_EQ(FileNames(dir), std::vector<std::string>{input.filename().string()}) << why;
      EXPECT_EQ(ReadFile(input), kind.bytes) << why;
    }
  }
}

// "in.txt." would open "in.txt" and "NUL.txt" the null device: neither is read, and no
// output is made beside them. (core's tests show such names are never opened at all.)
TEST(HostileInputWindowsTest, DeviceNamesAndNamesWindowsWouldChangeAreNeverOpened) {
  for (const Kind& kind : Kinds()) {
    const TempDir dir;
    const std::string real = std::string("in") + kind.suffix;
    WriteFile(dir, real, kind.bytes);
    for (const std::string& name :
         {std::string("NUL") + kind.suffix, std::string("con") + kind.suffix,
          std::string("COM3") + kind.suffix}) {
      EXPECT_EQ(Encrypt(dir.path() / name), kind.encrypt_want) << name;
      EXPECT_EQ(Decrypt(dir.path() / name), Outcome::kReadError) << name;
    }
    // A final dot or space leaves no suffix: not a kind of input, and never read as one.
    for (const std::string& name : {real + ".", real + " "}) {
      EXPECT_NE(Encrypt(dir.path() / name), Outcome::kDone) << name;
      EXPECT_NE(Decrypt(dir.path() / name), Outcome::kDone) << name;
    }
    EXPECT_EQ(FileNames(dir), std::vector<std::string>{real}) << kind.suffix;
  }
}

}  // namespace
}  // namespace qevra::jobs
