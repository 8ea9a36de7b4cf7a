// tests/formats/system_text_posix_test.cc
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
