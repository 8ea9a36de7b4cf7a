// tests/cipher/unit_codec_test.cc
#include "cipher/unit_codec.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "cipher/block_codec.h"

namespace qevra::cipher {
namespace {

using std::string_literals::operator""s;
using std::string_view_literals::operator""sv;

// Japanese text with line feeds, tabs and the extremes U+0000 and U+FFFF, cut to `length`.
std::u16string Text(std::size_t length) {
  constexpr std::u16string_view kSample =
      u"吾輩は猫である。\n名前は\tまだ無い。\u0000\uFFFFどこで生れたかとんと見当がつかぬ。"sv;
  std::u16string text;
  while (text.size() < length) {
    text += kSample;
  }
  text.resize(length);
  return text;
}

// The blocks of `unit`, joined, before rotation and reversal.
std::string JoinedBlocks(std::u16string_view unit, int tobisu) {
  std::string joined;
  for (std::size_t at = 0; at < unit.size(); at += kMaxChunkChars) {
    joined += EncodeBlock(unit.substr(at, kMaxChunkChars), tobisu);
  }
  return joined;
}

TEST(UnitCodecTest, GivesTwoHundredDigitsPerChunk) {
  constexpr struct {
    const char* rule;
    std::size_t chars;
    std::size_t digits;
  } kCases[] = {
      {"empty unit, empty string", 0, 0},
      {"one character, one block", 1, 200},
      {"18 characters, one block", 18, 200},
      {"19 characters, a second block of one", 19, 400},
      {"2000 characters, 112 blocks", 2000, 22'400},
  };
  for (const auto& c : kCases) {
    const std::u16string unit = Text(c.chars);
    const std::string digits = EncodeUnit(unit, 20, 123);
    EXPECT_EQ(digits.size(), c.digits) << c.rule;
    EXPECT_EQ(DecodeUnit(digits, 20, 123), unit) << c.rule;
  }
}

TEST(UnitCodecTest, RotatesRightByRtnumThenReverses) {
  const std::u16string unit = Text(19);
  const std::string joined = JoinedBlocks(unit, 20);
  ASSERT_EQ(joined.size(), 400U);
  constexpr struct {
    const char* rule;
    int rtnum;
    std::size_t right_by;
  } kCases[] = {
      {"rtnum 0 only reverses", 0, 0},
      {"the length only reverses", 400, 0},
      {"twice the length only reverses", 800, 0},
      {"one place", 1, 1},
      {"one place past the length", 401, 1},
      {"a block less one", 199, 199},
      {"the largest rtnum", 959, 159},
  };
  for (const auto& c : kCases) {
    std::string want = joined;
    std::rotate(want.begin(), want.end() - static_cast<std::ptrdiff_t>(c.right_by), want.end());
    std::reverse(want.begin(), want.end());
    EXPECT_EQ(EncodeUnit(unit, 20, c.rtnum), want) << c.rule;
    EXPECT_EQ(DecodeUnit(want, 20, c.rtnum), unit) << c.rule;
  }
  // rtnum 1 and 401 give the same string, so each decodes what the other encoded; a
  // rotation number that differs otherwise does not decode it.
  EXPECT_EQ(DecodeUnit(EncodeUnit(unit, 20, 1), 20, 401), unit);
  EXPECT_NE(DecodeUnit(EncodeUnit(unit, 20, 1), 20, 2), unit);
}

TEST(UnitCodecTest, RoundTripsUnits) {
  const struct {
    const char* rule;
    std::u16string unit;
    int tobisu;
    int rtnum;
  } cases[] = {
      {"line feeds and tabs", u"a\nb\tc\r\n\n", 9, 0},
      {"U+0000 and U+FFFF", u"\u0000\uFFFF\u0000"s, 68, 959},
      {"characters beyond U+FFFF", u"𠮷田さん😀", 37, 500},
      {"one chunk exactly", Text(18), 40, 7},
      {"2000 characters", Text(2000), 59, 958},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DecodeUnit(EncodeUnit(c.unit, c.tobisu, c.rtnum), c.tobisu, c.rtnum), c.unit)
        << c.rule;
  }
}

TEST(UnitCodecTest, DecodesStringsShorterThanABlockToNothing) {
  constexpr struct {
    const char* rule;
    std::string_view digits;
  } kCases[] = {
      {"empty string", ""},
      {"one digit", "7"},
      {"not digits at all", "abc\xFF\n"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(DecodeUnit(c.digits, 20, 300), u"") << c.rule;
  }
  EXPECT_EQ(DecodeUnit(std::string(199, '5'), 20, 300), u"") << "199 digits";
}

TEST(UnitCodecTest, DoesNotDecodeAStringWithOneExtraCharacter) {
  for (const std::size_t chars : {1U, 18U, 19U, 2000U}) {
    for (const int rtnum : {0, 1, 959}) {
      const std::u16string unit = Text(chars);
      for (const char extra : {'0', '\n'}) {
        EXPECT_NE(DecodeUnit(EncodeUnit(unit, 20, rtnum) + extra, 20, rtnum), unit)
            << "chars=" << chars << " rtnum=" << rtnum << " extra=" << int{extra};
      }
    }
  }
}

TEST(UnitCodecTest, FailsWholeWhenOneBlockFails) {
  const std::u16string unit = Text(40);  // three blocks
  std::string joined = JoinedBlocks(unit, 20);
  joined[200] = '9';                           // second block's header: 9x, beyond 84
  std::reverse(joined.begin(), joined.end());  // rtnum 0: the digit string
  EXPECT_EQ(DecodeUnit(joined, 20, 0), std::nullopt);
}

// Chunks are 18 code units, so a character beyond U+FFFF can straddle two blocks.
TEST(UnitCodecTest, JoinsASurrogatePairSplitBetweenBlocks) {
  const std::u16string unit = std::u16string(17, u'あ') + u"😀x";
  const std::string digits = EncodeUnit(unit, 20, 0);
  ASSERT_EQ(digits.size(), 400U);
  const std::string first_block(digits.rbegin(), digits.rbegin() + 200);
  EXPECT_EQ(DecodeBlock(first_block, 20), std::u16string(17, u'あ') + u'\xD83D');
  EXPECT_EQ(DecodeUnit(digits, 20, 0), unit);
  EXPECT_EQ(DecodeUnit(EncodeUnit(unit, 20, 321), 20, 321), unit);
}

TEST(UnitCodecTest, RefusesALoneSurrogateAfterDecoding) {
  const struct {
    const char* rule;
    std::u16string unit;
  } cases[] = {
      {"high surrogate before a letter",
       u"a\xD83D"
       u"b"},
      {"high surrogate at the end", u"ab\xD83D"},
      {"low surrogate alone", u"a\xDE00"},
      {"low before high", u"\xDE00\xD83D"},
      {"two highs, one low", u"\xD83D\xD83D\xDE00"},
      {"high at the end of a full first block, no second", std::u16string(17, u'あ') + u'\xD83D'},
  };
  for (const auto& c : cases) {
    const std::string digits = EncodeUnit(c.unit, 20, 5);
    ASSERT_FALSE(digits.empty()) << c.rule;
    EXPECT_EQ(DecodeUnit(digits, 20, 5), std::nullopt) << c.rule;
  }
}

// The codec runs on several tool workers at once; the first calls also build the shared
// layout table. Under the thread sanitizer this is the check for races.
TEST(UnitCodecTest, RoundTripsFromSeveralThreadsAtOnce) {
  std::vector<int> failures(4, 0);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < failures.size(); ++t) {
    threads.emplace_back([t, &failures] {
      for (int tobisu = 9; tobisu <= 68; ++tobisu) {
        const std::u16string unit = Text(40 + t);
        const int rtnum = tobisu * static_cast<int>(t + 1);
        if (DecodeUnit(EncodeUnit(unit, tobisu, rtnum), tobisu, rtnum) != unit) {
          ++failures[t];
        }
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(failures, std::vector<int>(4, 0));
}

}  // namespace
}  // namespace qevra::cipher
