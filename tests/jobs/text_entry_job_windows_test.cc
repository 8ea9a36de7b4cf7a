// tests/jobs/text_entry_job_windows_test.cc
//
// The text-entry tool on Windows, whose default text encoding (code page 932 on Japanese
// systems) cannot hold every character that can be typed.
#include <gtest/gtest.h>

#include "formats/text_codecs.h"
#include "jobs/output_names.h"
#include "jobs/text_entry_job.h"
#include "tests/support/temp_dir.h"

namespace qevra::jobs {

using formats::Outcome;

namespace {

namespace fs = std::filesystem;
using testing_support::FileNames;
using testing_support::ReadFile;
using testing_support::TempDir;

// Same cipher and stamp as the portable test, so the ge_ name read below is fixed.
constexpr core::CipherParams kCipher = {.tobisu = 12, .rtnum = 345};
constexpr char kStamp[] = "2024-01-02_03-04-05";

// The expected bytes in the first case belong to code page 932, so the test stops at once under
// any other system encoding.
TEST(TextEntryJobWindowsTest, ASourceCopyTheSystemEncodingCannotHoldIsWrittenInUtf8) {
  ASSERT_EQ(formats::SystemDefaultEncoding(), formats::Encoding::kCp932)
      << "run under a Japanese locale (LANG=ja_JP.UTF-8 under Wine)";
  // Each case gives the exact bytes of the ge_ copy, all with CRLF line ends: text that code page
  // 932 holds is written in it, and the other two are written in UTF-8, as the test name says.
  const struct {
    const char* why;
    std::u16string text;
    std::string copy;
  } cases[] = {
      {"code page 932 holds it", u"日本語\n二行目\n",
       "\x93\xfa\x96{\x8c\xea\r\n\x93\xf1\x8d"
       "s\x96\xda\r\n"},
      {"an emoji", u"笑\U0001F600\n", "\xEF\xBB\xBF\xE7\xAC\x91\xF0\x9F\x98\x80\r\n"},
      {"a character outside the Basic Multilingual Plane", u"\U00020BB7野家\n",
       "\xEF\xBB\xBF\xF0\xA0\xAE\xB7\xE9\x87\x8E\xE5\xAE\xB6\r\n"},
  };
  for (const auto& c : cases) {
    const TempDir dir;
    // Success does not depend on the encoding: text outside code page 932 still gives kDone and
    // both files.
    ASSERT_EQ(EncryptTypedText(dir, u"memo", c.text, kCipher, kStamp), Outcome::kDone) << c.why;
    EXPECT_EQ(ReadFile(dir.path() / "ge_memo_2024-01-02_03-04-05.txt"), c.copy) << c.why;
    EXPECT_EQ(FileNames(dir).size(), 2U) << c.why;
  }
}

// Names holding a colon, question mark, asterisk, angle brackets, bar, double quote or tab are
// refused, since Windows forbids those characters in file names.
TEST(TextEntryJobWindowsTest, NamesWithCharactersWindowsRefusesAreNotUsable) {
  for (const char16_t* name : {u"a:b", u"what?", u"a*", u"<x>", u"a|b", u"say \"hi\"", u"tab\t"}) {
    EXPECT_FALSE(IsUsableTypedName(name)) << testing::PrintToString(std::u16string(name));
  }
  // Inside "an_" ... "_<stamp>.txt" these are ordinary names.
  for (const char16_t* name : {u"CON", u"nul", u"COM1", u"name.", u"name ", u"   "}) {
    EXPECT_TRUE(IsUsableTypedName(name)) << testing::PrintToString(std::u16string(name));
  }
}

}  // namespace
}  // namespace qevra::jobs
