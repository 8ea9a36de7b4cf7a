// tests/formats/system_text_windows_test.cc
//
// Run under a Japanese locale (LANG=ja_JP.UTF-8 under Wine), as on a Japanese Windows.
#include <gtest/gtest.h>

#include "formats/text_codecs.h"
#include "formats/text_file.h"

namespace qevra::formats {
namespace {

TEST(SystemTextTest, JapaneseWindowsWritesCodePage932WithCrLf) {
  EXPECT_EQ(SystemDefaultEncoding(), Encoding::kCp932);
  EXPECT_EQ(ToPlatformLineEnds(u"a\nb\n\n"), u"a\r\nb\r\n\r\n");
  EXPECT_EQ(ToPlatformLineEnds(u""), u"");
}

}  // namespace
}  // namespace qevra::formats
