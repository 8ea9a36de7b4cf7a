// tests/cipher/block_codec_test.cc
//
// The block codec: a block worked out by hand, round trips over every skip width and
// length, the core's layout, and the refusal of blocks it did not write.
#include "cipher/block_codec.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "cipher/weave.h"

namespace qevra::cipher {
namespace {

using std::string_view_literals::operator""sv;

// A chunk of `length` code units that uses every hex digit value, the extremes U+0000
// and U+FFFF, kana and both kinds of surrogate.
std::u16string SampleChunk(std::size_t length) {
  constexpr std::u16string_view kUnits =
      u"\u0000\uFFFFあ漢\xD83D\xDE00\n\t9Zカ\u0123\u4567\u89AB\uCDEF\uFEFF～字"sv;
  std::u16string chunk;
  for (std::size_t i = 0; i < length; ++i) {
    chunk += kUnits[i % kUnits.size()];
  }
  return chunk;
}

// Places `core` (header, ranks, counts) into a block by the layout of its header, with
// `filler` at every filler place: blocks the encoder could not make, for the decoder.
std::string Assemble(std::string_view core, int tobisu, char filler = '#') {
  const int header = (core[0] - '0') * 10 + (core[1] - '0');
  const WeaveLayout layout = Weave(header, tobisu);
  EXPECT_EQ(static_cast<std::size_t>(layout.core_length), core.size()) << core;
  std::string block(kBlockDigits, filler);
  for (std::size_t e = 0; e < core.size(); ++e) {
    block[layout.place[e]] = core[e];
  }
  return block;
}

// The core digits of `block`, in core order, under the layout of its header.
std::string CoreOf(std::string_view block, int tobisu) {
  const WeaveLayout layout = Weave((block[0] - '0') * 10 + (block[1] - '0'), tobisu);
  std::string core(static_cast<std::size_t>(layout.core_length), '?');
  for (std::size_t e = 0; e < core.size(); ++e) {
    core[e] = block[layout.place[e]];
  }
  return core;
}

// Both vectors encode "A" (U+0041), worked out from the rules without the program.
//
// H = "0041", L = 4. count(0) = 2, count(1) = 1, count(4) = 1, so cum(0..14) =
// 2 3 3 3 4 4 4 4 4 4 4 4 4 4 4. Ranks: value 0 at positions 0 and 1 gets 1 and 2,
// value 1 at position 3 gets 3, value 4 at position 2 gets 4. The 40 core digits c0..c39:
//   04 | 01 02 04 03 | 02 03 03 03 04 04 04 04 04 04 04 04 04 04 04
// The filler is 20 21 ... 99: 160 digits f0..f159, where f(2a) is the tens digit of
// 20 + a and f(2a + 1) its ones digit (f0 = 2, f1 = 0, f158 = 9, f159 = 9).
//
// Within a pass, insertion k goes to index k(w + 1) + 2; the k digits put in earlier in
// the pass lie before it, so it lands right after the element that stood at index
// kw + 1 when the pass began. One pass further back, that element stood k places
// earlier. So over a run of passes that all have K points and start from a sequence Q,
// digit k >= 1 of pass s lands right after Q[kw + 1 - ks], or at the end when that
// index is past Q's end; digit 0 of every pass lands at index 2, in front of the others.
//
// w = 68:
//  * m = 40..68 (29 passes, point 0 only): f0..f28 at index 2.
//    Q1 = c0 c1 f28..f0 c2..c39 (69 long).
//  * m = 69, 71, ..., 135 (34 passes, points 0 and 68): f(29+2s) to the front;
//    f(30+2s) after Q1[69-s]: s = 0 is past the end (appended: index 71 > length 70),
//    s = 1..33 go after c39, c38, ..., c7.
//    Q2 = c0 c1 f95 f93..f29 f28..f0 c2..c7 f96 c8 f94 c9 ... f34 c39 f32 f30 (137 long).
//  * m = 137, 140, ..., 197 (21 passes, points 0, 68, 136): f(97+3s) to the front;
//    f(98+3s) after Q2[69-s] = c6 c5 c4 c3 c2 f0 f1 ... f15; f(99+3s) after Q2[137-2s]:
//    s = 0 is past the end (appended: index 140 > length 139), s = 1..20 go after
//    f32, f34, ..., f70. Two digits appended in all.
//
// w = 50:
//  * m = 40..50 (11 passes): f0..f10 at index 2. Q1 = c0 c1 f10..f0 c2..c39 (51 long).
//  * m = 51, 53, ..., 99 (25 passes, points 0, 50): f(11+2s) to the front; f(12+2s)
//    after Q1[51-s]: s = 0 appended (53 > 52), s = 1..24 after c39 ... c16.
//    Q2 = c0 c1 f59..f11 f10..f0 c2..c15 c16 f60 c17 f58 ... c39 f14 f12 (101 long).
//  * m = 101, 104, ..., 149 (17 passes, points 0, 50, 100): f(61+3s) to the front;
//    f(62+3s) after Q2[51-s] = c15 ... c2 f0 f1 f2; f(63+3s) after Q2[101-2s]: s = 0
//    appended (104 > 103), s = 1..16 after f14, f16, ..., f44.
//    Q3 = c0 c1 f109..f61 f59..f11 f10..f3 f2 f110 f1 f107 f0 f104 c2 f101 ... c15 f62
//         c16 f60 ... c24 f44 f111 c25 f42 f108 ... c39 f14 f66 f12 f63 (152 long).
//  * m = 152, 156, ..., 196 (12 passes, points 0, 50, 100, 150): f(112+4s) to the
//    front; f(113+4s) after Q3[51-s] = f3 f4 ... f10 f11 f13 f15 f17; f(114+4s) after
//    Q3[101-2s] = f46 f48 ... f62 f65 f68 f71; f(115+4s) after Q3[151-3s]: s = 0 after
//    the last element f63 (index 155 = length 155: at the end, not an append), s = 1..11
//    after f14, f16, ..., f34. Two digits appended in all.
TEST(BlockCodecTest, EncodesOneCharacterAsWorkedOutByHand) {
  constexpr struct {
    const char* rule;
    int tobisu;
    std::string_view block;
  } kCases[] = {
      {"w=68: three runs of passes, two appends", 68,
       "04"                                                           // c0 c1
       "895929986838077747178"                                        // f157 f154 ... f97
       "7654321098765432109876543210987654"                           // f95 f93 ... f29
       "3332313039282"                                                // f28 f27 ... f16
       "79276924592149283825282218290726"                             // f15 f158 ... f0 f113
       "0713072006"                                                   // c2 f110 ... c6 f98
       "460636062606360636053505450"                                  // c7 f96 c8 ... f72 c20
       "59459056459053459040448047448044448041448048447035437032437"  // f70 f159 c21 ... f102
       "39"},                                                         // f30 f99
      {"w=50: four runs of passes, an insert at the very end", 50,
       "04"                                            // c0 c1
       "999998888877"                                  // f156 f152 ... f112
       "47178656269565350"                             // f109 f106 ... f61
       "987654321098765432109"                         // f59 f57 ... f19
       "88766452"                                      // f17 f157 f15 f153 f13 f149 f11 f145
       "2048263422202816"                              // f10 f141 f9 f137 ... f3 f113
       "270327"                                        // f2 f110 f1 f107 f0 f104
       "00160726044601360825"                          // c2 f101 c3 f98 ... c11 f74
       "059359029359"                                  // c12 f71 f158 ... c15 f62 f146
       "059348048448048448047447"                      // c16 f60 f142 ... c23 f46 f114
       "045"                                           // c24 f44 f111
       "447042437039"                                  // c25 f42 f108 ... c28 f36 f99
       "43960376435603334316039043750357423502144295"  // c29 f34 f159 f96 ... c39 f14 f119 f66
       "217"},                                         // f12 f63 f115
  };
  for (const auto& c : kCases) {
    ASSERT_EQ(c.block.size(), kBlockDigits) << c.rule;
    EXPECT_EQ(EncodeBlock(u"A", c.tobisu), c.block) << c.rule;
    EXPECT_EQ(DecodeBlock(c.block, c.tobisu), u"A") << c.rule;
    EXPECT_EQ(Weave(4, c.tobisu).appended, 2) << c.rule;
  }
}

// The codec's contract over every skip width and chunk length (1,080 pairs), plus a few
// widths beyond the range that a hand-edited key stamp can give.
TEST(BlockCodecTest, RoundTripsEveryWidthAndLength) {
  for (int tobisu : {1, 2, 8, 69, 108, 1000}) {
    for (std::size_t length : {std::size_t{1}, std::size_t{7}, kMaxChunkChars}) {
      const std::u16string chunk = SampleChunk(length);
      EXPECT_EQ(DecodeBlock(EncodeBlock(chunk, tobisu), tobisu), chunk)
          << "tobisu=" << tobisu << " length=" << length;
    }
  }
  for (int tobisu = 9; tobisu <= 68; ++tobisu) {
    for (std::size_t length = 1; length <= kMaxChunkChars; ++length) {
      SCOPED_TRACE(testing::Message() << "tobisu=" << tobisu << " length=" << length);
      const std::u16string chunk = SampleChunk(length);
      const std::string block = EncodeBlock(chunk, tobisu);
      ASSERT_EQ(block.size(), kBlockDigits);
      EXPECT_EQ(std::stoul(block.substr(0, 2)), 4 * length);
      EXPECT_EQ(block.find_first_not_of("0123456789"), std::string::npos);
      EXPECT_EQ(DecodeBlock(block, tobisu), chunk);
    }
  }
}

// The stated figures of the weave over the 1,080 pairs, and the shared table agreeing
// with a fresh weave for each of them.
TEST(BlockCodecTest, AppendsWhereTheIndexLiesBeyondTheEnd) {
  int pairs_with_appends = 0;
  int most_appends = 0;
  for (int tobisu = 9; tobisu <= 68; ++tobisu) {
    for (int chars = 1; chars <= static_cast<int>(kMaxChunkChars); ++chars) {
      const WeaveLayout fresh = Weave(4 * chars, tobisu);
      std::optional<WeaveLayout> scratch;
      EXPECT_EQ(LayoutFor(4 * chars, tobisu, scratch).place, fresh.place)
          << "tobisu=" << tobisu << " chars=" << chars;
      pairs_with_appends += fresh.appended > 0 ? 1 : 0;
      most_appends = std::max(most_appends, fresh.appended);
    }
  }
  EXPECT_EQ(pairs_with_appends, 414);
  EXPECT_EQ(most_appends, 4);
}

TEST(BlockCodecTest, WritesRanksAndCountsInCoreOrder) {
  constexpr struct {
    const char* rule;
    std::u16string_view chunk;
    std::string_view header;
    std::string_view ranks;
    std::string_view counts;  // cum(0) .. cum(14)
  } kCases[] = {
      {"one digit value: ranks in position order, every count L", u"\0\0"sv, "08",
       "0102030405060708", "080808080808080808080808080808"},
      {"digit value 1 only: cum(0) is 0", u"\u1111"sv, "04", "01020304",
       "000404040404040404040404040404"},
      {"stable sort: equal digits keep their order", u"\uF0F0"sv, "04", "03010402",
       "020202020202020202020202020202"},
  };
  for (const auto& c : kCases) {
    const std::string want = std::string(c.header) + std::string(c.ranks) + std::string(c.counts);
    EXPECT_EQ(CoreOf(EncodeBlock(c.chunk, 20), 20), want) << c.rule;
  }
}

TEST(BlockCodecTest, NeverReadsFillerPlaces) {
  for (int tobisu = 9; tobisu <= 68; ++tobisu) {
    for (std::size_t length : {std::size_t{1}, std::size_t{5}, kMaxChunkChars}) {
      const std::u16string chunk = SampleChunk(length);
      const std::string block = EncodeBlock(chunk, tobisu);
      const WeaveLayout layout = Weave(static_cast<int>(4 * length), tobisu);
      for (const char filler : {'x', '\0', '\xFF'}) {
        std::string changed = block;
        for (std::size_t e = static_cast<std::size_t>(layout.core_length); e < kBlockDigits; ++e) {
          changed[layout.place[e]] = filler;
        }
        EXPECT_EQ(DecodeBlock(changed, tobisu), chunk)
            << "tobisu=" << tobisu << " length=" << length << " filler=" << int{filler};
      }
    }
  }
}

// Cores the encoder never makes, woven into blocks (Assemble) under skip width 20.
TEST(BlockCodecTest, DecodesOrRefusesMadeUpCores) {
  constexpr std::string_view kCountsOfA = "020303030404040404040404040404";  // of "0041"
  const struct {
    const char* rule;
    std::string header;
    std::string ranks;
    std::string counts;
    std::optional<std::u16string> want;
  } cases[] = {
      {"valid core", "04", "01020403", std::string(kCountsOfA), u"A"},
      {"header 00: no group, empty chunk", "00", "", std::string(30, '0'), u""},
      {"header 03: no whole group, empty chunk", "03", "010203", "030303030303030303030303030303",
       u""},
      {"header 05: the rank after the last group is not matched", "05", "0102040399",
       "020303030404040404040404040404", u"A"},
      {"a rank above every count fails", "04", "01020405", std::string(kCountsOfA), std::nullopt},
      {"a rank of 00 is digit 0", "04", "00020403", std::string(kCountsOfA), u"A"},
      {"a rank matching two values takes the last", "04", "01020304",
       "040004040404040404040404040404", u"\u2222"},
      {"non-digit in a rank", "04", "010204 3", std::string(kCountsOfA), std::nullopt},
      {"non-digit in the last count", "04", "01020403", "02030303040404040404040404040x",
       std::nullopt},
      {"non-digit in a rank after the last group", "05", "01020403x1",
       "020303030404040404040404040404", std::nullopt},
      {"header 84: the core fills the block", "84", std::string(168, '0'), std::string(30, '9'),
       std::u16string(21, u'\0')},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DecodeBlock(Assemble(c.header + c.ranks + c.counts, 20), 20), c.want) << c.rule;
  }
}

TEST(BlockCodecTest, RefusesBlocksWithoutAUsableHeaderOrSize) {
  const std::string block_of_a = EncodeBlock(u"A", 20);
  const struct {
    const char* rule;
    std::string block;
    int tobisu;
  } cases[] = {
      {"non-digit in the header", "0x" + std::string(198, '0'), 20},
      {"header 85", "85" + std::string(198, '0'), 20},
      {"header 99", "99" + std::string(198, '9'), 20},
      {"199 characters", block_of_a.substr(1), 20},
      {"201 characters", block_of_a + "0", 20},
      {"no characters", "", 20},
      {"tobisu 0", block_of_a, 0},
      {"negative tobisu", block_of_a, -7},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DecodeBlock(c.block, c.tobisu), std::nullopt) << c.rule;
  }
}

// Bytes from a damaged file: any header, anything elsewhere. Run under the sanitizers,
// this is also the check that nothing is read out of bounds.
TEST(BlockCodecTest, DecodesArbitraryBytesWithinTheRules) {
  std::mt19937 random(2024);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> digit('0', '9');
  for (int header = 0; header <= 99; ++header) {
    for (int round = 0; round < 20; ++round) {
      std::string block(kBlockDigits, '0');
      for (char& c : block) {
        c = static_cast<char>(round % 2 == 0 ? byte(random) : digit(random));
      }
      block[0] = static_cast<char>('0' + header / 10);
      block[1] = static_cast<char>('0' + header % 10);
      for (int tobisu : {9, 37, 68, 5, 300}) {
        const std::optional<std::u16string> chunk = DecodeBlock(block, tobisu);
        if (header >= 85) {
          EXPECT_EQ(chunk, std::nullopt) << header;
        } else if (chunk) {
          EXPECT_EQ(chunk->size(), static_cast<std::size_t>(header / 4)) << header;
        }
      }
    }
  }
}

TEST(BlockCodecTest, DecodesOnlyUnderTheWidthThatMadeTheBlock) {
  for (std::size_t length : {std::size_t{5}, kMaxChunkChars}) {
    const std::u16string chunk = SampleChunk(length);
    for (int made = 9; made <= 68; ++made) {
      const std::string block = EncodeBlock(chunk, made);
      for (int other = 9; other <= 68; ++other) {
        if (other != made) {
          EXPECT_NE(DecodeBlock(block, other), chunk)
              << "length=" << length << " made=" << made << " other=" << other;
        }
      }
    }
  }
  // Short chunks: a few neighbouring widths near the top share their filler places.
  constexpr struct {
    const char* rule;
    std::size_t length;
    int made;
    int other;
  } kSharedPlaces[] = {
      {"1 char, 53 and 54", 1, 53, 54},
      {"2 chars, 65 and 66", 2, 65, 66},
      {"3 chars, 67 and 68", 3, 67, 68},
      {"4 chars, 68 and 67", 4, 68, 67},
  };
  for (const auto& c : kSharedPlaces) {
    const std::u16string chunk = SampleChunk(c.length);
    EXPECT_EQ(DecodeBlock(EncodeBlock(chunk, c.made), c.other), chunk) << c.rule;
  }
}

TEST(BlockCodecTest, RefusesChunksItCannotCarry) {
  EXPECT_EQ(EncodeBlock(u"", 20), "");
  EXPECT_EQ(EncodeBlock(SampleChunk(kMaxChunkChars + 1), 20), "");
  EXPECT_EQ(EncodeBlock(u"A", 0), "");
}

}  // namespace
}  // namespace qevra::cipher
