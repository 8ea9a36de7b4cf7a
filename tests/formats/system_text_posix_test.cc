// tests/formats/system_text_posix_test.cc
//
// The system's default text on Linux: UTF-8 with line feeds.
#include <gtest/gtest.h>

#include "formats/text_codecs.h"
#include "formats/text_file.h"

namespace qevra::formats {
namespace {

TEST(SystemTextTest, LinuxWritesUtf8WithLineFeeds) {
  EXPECT_EQ(SystemDefaultEncoding(), Encoding::kUtf8);
  EXPECT_EQ(ToPlatformLineEnds(u"a\nb\n\n"), u"a\nb\n\n");
  EXPECT_EQ(ToPlatformLineEnds(u"a\r\n"), u"a\r\n") << "nothing but LF is touched";
}

}  // namespace
}  // namespace qevra::formats
