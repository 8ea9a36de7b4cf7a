// tests/jobs/text_entry_job_test.cc
//
// The text-entry job: both files under one stamp, the limit, and no an_ file when the
// source copy fails.
#include "jobs/text_entry_job.h"

#include <gtest/gtest.h>

#include "cipher/unit_codec.h"
#include "core/atomic_file.h"
#include "formats/text_codecs.h"
#include "formats/text_file.h"
#include "tests/support/temp_dir.h"

namespace qevra::jobs {

using formats::Outcome;

namespace {

using testing_support::FileNames;
using testing_support::ReadFile;
using testing_support::TempDir;

// The cipher values are fixed so that the an_ digits can be compared with cipher::EncodeUnit
// called on the same values, and kStamp is passed in so the expected file names are known in
// advance.
constexpr core::CipherParams kCipher = {.tobisu = 12, .rtnum = 345};
constexpr char kStamp[] = "2024-01-02_03-04-05";

// EncryptTypedText writes two files named with the typed name and one shared stamp: a ge_ copy in
// the system default encoding with platform line ends, and an an_ file of digits.
TEST(TextEntryJobTest, WritesTheSourceCopyAndTheDigitsUnderOneStamp) {
  const TempDir dir;
  const std::u16string text = u"二行の\n文章\n";
  ASSERT_EQ(EncryptTypedText(dir, u"メモ", text, kCipher, kStamp), Outcome::kDone);
  EXPECT_EQ(FileNames(dir), (std::vector<std::string>{"an_メモ_2024-01-02_03-04-05.txt",
                                                      "ge_メモ_2024-01-02_03-04-05.txt"}));
  EXPECT_EQ(
      ReadFile(dir.path() / std::filesystem::u8path("ge_メモ_2024-01-02_03-04-05.txt")),
      *formats::EncodeText(formats::ToPlatformLineEnds(text), formats::SystemDefaultEncoding()));
  // The digits alone: no byte-order mark, no line end.
  const std::string digits =
      ReadFile(dir.path() / std::filesystem::u8path("an_メモ_2024-01-02_03-04-05.txt"));
  EXPECT_EQ(digits, cipher::EncodeUnit(text, kCipher.tobisu, kCipher.rtnum));
  // The seven UTF-16 units of this text still give exactly 200 digits, so a short text fills one
  // whole block.
  EXPECT_EQ(digits.size(), 200U);
}

// The trailing line feed counts as a character: 1999 + 1 = 2000 passes, while 2000 + 1 = 2001 is
// refused.
TEST(TextEntryJobTest, CountsTheFinalLineFeedTowardsTheLimit) {
  const struct {
    const char* why;
    std::u16string text;
    Outcome want;
  } cases[] = {
      {"1999 typed characters and the line feed", std::u16string(1999, u'字') + u"\n",
       Outcome::kDone},
      {"2000 typed characters and the line feed", std::u16string(2000, u'字') + u"\n",
       Outcome::kTooManyCharacters},
      {"a pair counts once", std::u16string(1998, u'a') + u"\U0001F600\n", Outcome::kDone},
  };
  // In the third case, 1998 letters, one emoji stored as a surrogate pair and the line feed make
  // 2000 characters but 2001 UTF-16 units, and kDone shows that characters are counted, not units.
  for (const auto& c : cases) {
    // Each case gets a fresh folder, so FileNames counts only that case's output.
    const TempDir dir;
    EXPECT_EQ(EncryptTypedText(dir, u"n", c.text, kCipher, kStamp), c.want) << c.why;
    // A refusal leaves neither the ge_ copy nor the an_ file, and success leaves exactly two
    // files.
    EXPECT_EQ(FileNames(dir).size(), c.want == Outcome::kDone ? 2U : 0U) << c.why;
  }
}

TEST(TextEntryJobTest, WritesNoAnFileWhenTheSourceCopyFails) {
  const TempDir dir;
  // A lone surrogate cannot be written in any encoding.
  EXPECT_EQ(EncryptTypedText(dir, u"n", u"\xD800\n", kCipher, kStamp), Outcome::kOtherFailure);
  // The failed source copy stops the job before any an_ file is written, so the folder stays
  // empty.
  EXPECT_TRUE(FileNames(dir).empty());

  // The installed callback returns false for any size, and the test treats that as a full disk.
  core::SetWriteBlockForTesting([](std::size_t) { return false; });  // the disk is full
  const Outcome outcome = EncryptTypedText(dir, u"n", u"text\n", kCipher, kStamp);
  // The hook is cleared straight after the call, so later tests in the process write normally.
  core::SetWriteBlockForTesting(nullptr);
  EXPECT_EQ(outcome, Outcome::kOtherFailure);
  // A refused write leaves no partial ge_ file and no an_ file.
  EXPECT_TRUE(FileNames(dir).empty());
}

}  // namespace
}  // namespace qevra::jobs
