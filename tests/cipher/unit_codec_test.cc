// tests/cipher/unit_codec_test.cc
//
// The unit codec: digits per chunk, the rotation and reversal, round trips, surrogate
// pairs across blocks, and strings that must not decode.
#include "cipher/unit_codec.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "cipher/block_codec.h"
#include "cipher/weave.h"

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

// A code unit is a character to the codec, a surrogate of no pair too: a workbook can hold
// one, and it comes back as it was.
TEST(UnitCodecTest, GivesALoneSurrogateBackAsItWas) {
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
    EXPECT_EQ(DecodeUnit(digits, 20, 5), c.unit) << c.rule;
    EXPECT_EQ(DecodeUnitChecked(digits, 20, 5), c.unit) << c.rule;
  }
}

// --- the checked decode: only what EncodeUnit writes --------------------------------------

// The digit string of `blocks`, joined in order, under rtnum 0 (only reversed).
std::string DigitsOfBlocks(std::initializer_list<std::string> blocks) {
  std::string joined;
  for (const std::string& block : blocks) {
    joined += block;
  }
  std::reverse(joined.begin(), joined.end());
  return joined;
}

TEST(DecodeUnitCheckedTest, AcceptsEverythingEncodeUnitWrites) {
  const struct {
    const char* rule;
    std::u16string unit;
    int tobisu;
    int rtnum;
  } cases[] = {
      {"empty unit, empty string", u"", 20, 300},
      {"one character", u"a", 9, 0},
      {"line feeds and tabs", u"a\nb\tc\r\n\n", 9, 959},
      {"U+0000 and U+FFFF", u"\u0000\uFFFF\u0000"s, 68, 959},
      {"characters beyond U+FFFF", u"𠮷田さん😀", 37, 500},
      {"a pair split between two blocks", std::u16string(17, u'あ') + u"😀x", 20, 321},
      {"one chunk exactly", Text(18), 40, 7},
      {"19 characters", Text(19), 12, 401},
      {"2000 characters", Text(2000), 59, 958},
      {"a skip width from a hand-edited stamp", Text(50), 108, 999},
  };
  for (const auto& c : cases) {
    const std::string digits = EncodeUnit(c.unit, c.tobisu, c.rtnum);
    EXPECT_EQ(DecodeUnitChecked(digits, c.tobisu, c.rtnum), c.unit) << c.rule;
  }
}

// Strings of a wrong length: 1 to 199 stray characters after the last whole block, a
// line end an editor added, a block cut short.
TEST(DecodeUnitCheckedTest, RefusesEveryLengthThatIsNotWholeBlocks) {
  for (const std::size_t chars : {0U, 1U, 19U, 40U}) {
    for (const int rtnum : {0, 7, 959}) {
      const std::string good = EncodeUnit(Text(chars), 20, rtnum);
      int accepted = 0;
      for (std::size_t stray = 1; stray < kBlockDigits; ++stray) {
        accepted += DecodeUnitChecked(good + std::string(stray, '3'), 20, rtnum) ? 1 : 0;
      }
      EXPECT_EQ(accepted, 0) << "chars=" << chars << " rtnum=" << rtnum;
      for (const std::string_view end : {"\n"sv, "\r\n"sv}) {
        EXPECT_EQ(DecodeUnitChecked(good + std::string(end), 20, rtnum), std::nullopt)
            << "chars=" << chars << " rtnum=" << rtnum << " a line end";
      }
      if (!good.empty()) {
        EXPECT_EQ(DecodeUnitChecked(good.substr(0, good.size() - 1), 20, rtnum), std::nullopt)
            << "chars=" << chars << " rtnum=" << rtnum << " cut short";
      }
    }
  }
}

// Whole blocks that the plain decode turns into some text, but that no encoder writes.
TEST(DecodeUnitCheckedTest, RefusesBlocksThatNoEncoderWrites) {
  std::string filler_changed = EncodeBlock(Text(18), 20);
  filler_changed[199] = filler_changed[199] == '9' ? '8' : '9';  // the last digit is filler
  std::string header_five = EncodeBlock(Text(2), 20);            // "08" -> "05": one unit
  header_five[1] = '5';
  const struct {
    const char* rule;
    std::string digits;
  } cases[] = {
      {"filler that is not the filler", DigitsOfBlocks({filler_changed})},
      {"a header that is not four times the characters", DigitsOfBlocks({header_five})},
      {"a first block of 17 characters",
       DigitsOfBlocks({EncodeBlock(Text(17), 20), EncodeBlock(Text(2), 20)})},
      {"a last block of no characters (header 00)",
       DigitsOfBlocks({EncodeBlock(Text(18), 20), "00" + EncodeBlock(u"a", 20).substr(2)})},
  };
  for (const auto& c : cases) {
    const std::optional<std::u16string> plain = DecodeUnit(c.digits, 20, 0);
    EXPECT_TRUE(plain.has_value()) << c.rule << ": the plain decode should give text";
    EXPECT_EQ(DecodeUnitChecked(c.digits, 20, 0), std::nullopt) << c.rule;
  }
}

// A changed digit fails, wherever it stands, with one exception: a count digit whose new
// value only moves the boundary between two hex digit values gives the block of another
// text (the ranks of each value still rise with the position), and that block is
// canonical. The format cannot tell that from the real thing.
TEST(DecodeUnitCheckedTest, RefusesAChangedDigitOutsideTheCounts) {
  for (const int tobisu : {9, 33, 68}) {
    for (const std::size_t chars : {1U, 7U, 18U}) {
      const std::u16string unit = Text(chars);
      const std::string block = EncodeBlock(unit, tobisu);
      const WeaveLayout layout = Weave(static_cast<int>(4 * chars), tobisu);
      std::vector<bool> count_place(kBlockDigits, false);
      for (std::size_t e = 2 + 8 * chars; e < 2 + 8 * chars + 30; ++e) {
        count_place[layout.place[e]] = true;
      }
      for (std::size_t at = 0; at < kBlockDigits; ++at) {
        for (char digit = '0'; digit <= '9'; ++digit) {
          std::string changed = block;
          changed[at] = digit;
          const std::string digits = DigitsOfBlocks({changed});
          const std::optional<std::u16string> text = DecodeUnitChecked(digits, tobisu, 0);
          if (digit == block[at]) {
            EXPECT_EQ(text, unit);
          } else if (!count_place[at]) {
            EXPECT_EQ(text, std::nullopt)
                << "tobisu=" << tobisu << " chars=" << chars << " at=" << at << " digit=" << digit;
          } else if (text) {
            EXPECT_EQ(EncodeUnit(*text, tobisu, 0), digits);
            EXPECT_NE(*text, unit);
          }
        }
      }
    }
  }
}

// Under another key the check passes exactly when the digits are what that key's encoder
// writes for the text (then the text comes back whole); everything else fails.
TEST(DecodeUnitCheckedTest, AnotherKeyFailsUnlessItsEncoderWritesTheSameDigits) {
  const struct {
    const char* rule;
    std::size_t chars;
    int tobisu;
    int rtnum;
    int other_tobisu;
    int other_rtnum;
    bool same_digits;  // the other key writes these very digits
  } kCases[] = {
      {"neighbouring skip widths", 18, 20, 7, 21, 7, false},
      {"neighbouring skip widths, two blocks", 19, 67, 300, 68, 300, false},
      {"the smallest skip widths", 5, 9, 0, 10, 0, false},
      {"neighbouring rotation numbers", 40, 30, 100, 30, 101, false},
      {"another rotation, a multiple of the length apart", 18, 30, 7, 30, 207, true},
      {"another rotation, a multiple of the length apart, 2000 characters", 2000, 30, 7, 30,
       7 + 22'400 % 960, false},
      {"both different", 2000, 12, 345, 45, 678, false},
  };
  for (const auto& c : kCases) {
    const std::u16string unit = Text(c.chars);
    const std::string digits = EncodeUnit(unit, c.tobisu, c.rtnum);
    ASSERT_EQ(EncodeUnit(unit, c.other_tobisu, c.other_rtnum) == digits, c.same_digits) << c.rule;
    const std::optional<std::u16string> text =
        DecodeUnitChecked(digits, c.other_tobisu, c.other_rtnum);
    if (c.same_digits) {
      EXPECT_EQ(text, unit) << c.rule;
    } else {
      EXPECT_EQ(text, std::nullopt) << c.rule;
    }
  }
  // Random texts under random other keys: the plain decode gives other text now and then;
  // the checked one never does.
  std::mt19937 random(11);
  int other_text = 0;
  for (int i = 0; i < 400; ++i) {
    std::u16string unit(1 + random() % 60, u'\0');
    for (char16_t& ch : unit) {
      ch = static_cast<char16_t>(0x3041 + random() % 80);
    }
    const int tobisu = 9 + static_cast<int>(random() % 60);
    const int rtnum = static_cast<int>(random() % 960);
    const int other_tobisu = 9 + static_cast<int>(random() % 60);
    const int other_rtnum = static_cast<int>(random() % 960);
    const std::string digits = EncodeUnit(unit, tobisu, rtnum);
    const std::optional<std::u16string> plain = DecodeUnit(digits, other_tobisu, other_rtnum);
    other_text += plain && *plain != unit ? 1 : 0;
    const std::optional<std::u16string> checked =
        DecodeUnitChecked(digits, other_tobisu, other_rtnum);
    if (EncodeUnit(unit, other_tobisu, other_rtnum) == digits) {
      EXPECT_EQ(checked, unit) << i;
    } else {
      EXPECT_EQ(checked, std::nullopt) << i;
    }
  }
  EXPECT_GT(other_text, 0) << "no case in which the plain decode gives other text";
}

TEST(DecodeUnitCheckedTest, StillRefusesWhatThePlainDecodeRefuses) {
  const std::u16string unit = Text(40);
  std::string joined = JoinedBlocks(unit, 20);
  joined[200] = '9';  // second block's header beyond 84
  std::reverse(joined.begin(), joined.end());
  EXPECT_EQ(DecodeUnitChecked(joined, 20, 0), std::nullopt) << "a bad block";
  std::string letter = EncodeUnit(unit, 20, 5);
  letter[17] = 'x';
  EXPECT_EQ(DecodeUnitChecked(letter, 20, 5), std::nullopt) << "a letter";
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
