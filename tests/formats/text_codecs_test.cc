// tests/formats/text_codecs_test.cc
//
// The text codecs: strict decoding and encoding in each encoding, pieces cut anywhere,
// code points counted, and the UTF-16 byte-order mark.
#include "formats/text_codecs.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace qevra::formats {
namespace {

using ::std::literals::string_view_literals::operator""sv;

// Short names for the encodings keep each table row on one line.
constexpr Encoding kUtf8 = Encoding::kUtf8;
constexpr Encoding kSjis = Encoding::kShiftJis;
constexpr Encoding kCp932 = Encoding::kCp932;
constexpr Encoding kUtf16Le = Encoding::kUtf16Le;
constexpr Encoding kUtf16Be = Encoding::kUtf16Be;

// The five hiragana of "konnichiwa" in UTF-8: 15 bytes.
constexpr std::string_view kKonnichiwaUtf8 =
    "\xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF";

// Each row gives the bytes, the encoding, whether DecodeText must succeed and, if so, the exact
// text. The text is empty and unused when ok is false. Byte strings are split into two literals
// where a hex escape would otherwise swallow a following hex digit, as with "\x82\xA0"
// "a\xFA\x40".
constexpr struct {
  const char* rule;
  // Rows holding a NUL use the sv suffix. A string_view built from a plain literal stops at the
  // first NUL, so "a\0b" would give only "a".
  std::string_view bytes;
  Encoding encoding;
  bool ok;
  std::u16string_view text;
} kDecodeCases[] = {
    // The two Japanese tables: where they agree and where they differ.
    {"81 60 is the wave dash in Shift_JIS", "\x81\x60", kSjis, true, u"\u301C"},
    {"81 60 is the fullwidth tilde in code page 932", "\x81\x60", kCp932, true, u"\uFF5E"},
    {"Shift_JIS: 81 61 is the double vertical line", "\x81\x61", kSjis, true, u"\u2016"},
    {"Shift_JIS: 81 7C is the minus sign", "\x81\x7C", kSjis, true, u"\u2212"},
    {"Shift_JIS: 81 91 is the cent sign", "\x81\x91", kSjis, true, u"\u00A2"},
    {"Shift_JIS: 81 92 is the pound sign", "\x81\x92", kSjis, true, u"\u00A3"},
    {"Shift_JIS: 81 CA is the not sign", "\x81\xCA", kSjis, true, u"\u00AC"},
    {"code page 932: 81 CA is the fullwidth not sign", "\x81\xCA", kCp932, true, u"\uFFE2"},
    {"code page 932: 81 7C is the fullwidth hyphen-minus", "\x81\x7C", kCp932, true, u"\uFF0D"},
    {"87 40 (NEC row 13) is not Shift_JIS", "\x87\x40", kSjis, false, u""},
    {"87 40 is the circled digit one in code page 932", "\x87\x40", kCp932, true, u"\u2460"},
    {"lead ED (NEC-selected IBM) is not Shift_JIS", "\xED\x40", kSjis, false, u""},
    {"lead EE is not Shift_JIS", "\xEE\xEF", kSjis, false, u""},
    {"lead F0 (user-defined area) is not Shift_JIS", "\xF0\x40", kSjis, false, u""},
    {"lead FC (IBM extension) is not Shift_JIS", "\xFC\x4B", kSjis, false, u""},
    {"code page 932 reads ED 40", "\xED\x40", kCp932, true, u"\u7E8A"},
    {"code page 932 reads the user-defined area", "\xF0\x40", kCp932, true, u"\uE000"},
    {"code page 932 reads FC 4B", "\xFC\x4B", kCp932, true, u"\u9ED1"},
    {"a refused lead is found after ordinary text",
     "\x82\xA0"
     "a\xFA\x40",
     kSjis, false, u""},
    // Single bytes ICU's converter gets wrong.
    {"code page 932: 80", "\x80", kCp932, true, u"\u0080"},
    {"code page 932: A0", "\xA0", kCp932, true, u"\uF8F0"},
    {"code page 932: FD", "\xFD", kCp932, true, u"\uF8F1"},
    {"code page 932: FE", "\xFE", kCp932, true, u"\uF8F2"},
    {"code page 932: FF", "\xFF", kCp932, true, u"\uF8F3"},
    {"code page 932: extra single bytes between characters",
     "\x82\xA0\x80\x82\xA0\xFF"
     "a",
     kCp932, true, u"\u3042\u0080\u3042\uF8F3a"},
    {"Shift_JIS refuses 80", "\x80", kSjis, false, u""},
    {"Shift_JIS refuses A0", "\xA0", kSjis, false, u""},
    {"Shift_JIS refuses FD", "\xFD", kSjis, false, u""},
    {"Shift_JIS refuses FE", "\xFE", kSjis, false, u""},
    {"Shift_JIS refuses FF", "\xFF", kSjis, false, u""},
    {"control codes are themselves in code page 932", "\x1A\x1C\x7F", kCp932, true,
     u"\u001A\u001C\u007F"},
    {"control codes are themselves in Shift_JIS", "\x1A\x1C\x7F", kSjis, true,
     u"\u001A\u001C\u007F"},
    {"5C is the backslash, 7E the tilde, in Shift_JIS", "\x5C\x7E", kSjis, true, u"\\~"},
    {"5C is the backslash, 7E the tilde, in code page 932", "\x5C\x7E", kCp932, true, u"\\~"},
    {"halfwidth katakana", "\xB1", kSjis, true, u"\uFF71"},
    // Bytes are walked as lead and trail pairs: a trail byte is never taken for a lead or
    // for one of the special single bytes.
    {"trail bytes A0, ED, FC, 80, 7E in Shift_JIS", "\x81\xA0\x82\xED\x88\xFC\x89\x80\x83\x7E",
     kSjis, true, u"\u25A1\u308F\u852D\u5712\u30DF"},
    {"a lead byte with no trail byte at the end", "a\x82", kCp932, false, u""},
    {"a lead byte with no trail byte at the end (Shift_JIS)", "\x82\xA0\x82", kSjis, false, u""},
    {"a trail byte out of range", "\x81\x20", kCp932, false, u""},
    {"unassigned double-byte code", "\x85\x40", kCp932, false, u""},
    {"UTF-8 bytes that form code page 932 text", kKonnichiwaUtf8, kCp932, true,
     u"\u7E3A\u8599\uFF53\u7E3A\uFF6B\u7E3A\uFF61\u7E3A\uFF6F"},
    // UTF-8.
    {"UTF-8 Japanese", kKonnichiwaUtf8, kUtf8, true, u"\u3053\u3093\u306B\u3061\u306F"},
    {"UTF-8 byte-order mark kept",
     "\xEF\xBB\xBF"
     "a",
     kUtf8, true, u"\uFEFFa"},
    {"UTF-8 beyond U+FFFF gives a surrogate pair", "\xF0\x9F\x98\x80", kUtf8, true,
     u"\xD83D\xDE00"},
    {"UTF-8 overlong form", "\xC0\xAF", kUtf8, false, u""},
    {"UTF-8 encoded surrogate", "\xED\xA0\x80", kUtf8, false, u""},
    {"UTF-8 beyond U+10FFFF", "\xF4\x90\x80\x80", kUtf8, false, u""},
    {"UTF-8 lone continuation byte", "a\x80", kUtf8, false, u""},
    {"UTF-8 truncated at the end", "a\xE3\x81", kUtf8, false, u""},
    {"Shift_JIS bytes are not UTF-8", "\x82\xA0", kUtf8, false, u""},
    {"NUL is a character", "a\0b"sv, kCp932, true, u"a\0b"sv},
    {"empty input", "", kSjis, true, u""},
    {"UTF-16LE, a pair included", "\x53\x30\x0D\x00\x3C\xD8\x63\xDF"sv, kUtf16Le, true,
     u"\u3053\r\U0001F363"},
    {"UTF-16BE, a pair included", "\x30\x53\x00\x0D\xD8\x3C\xDF\x63"sv, kUtf16Be, true,
     u"\u3053\r\U0001F363"},
    {"a UTF-16 byte-order mark is kept as U+FEFF", "\xFF\xFE\x41\x00"sv, kUtf16Le, true,
     u"\uFEFFA"},
    {"UTF-16 lone lead surrogate", "\x00\xD8\x41\x00"sv, kUtf16Le, false, u""},
    {"UTF-16 lone trail surrogate at the end", "\x41\x00\x00\xDC"sv, kUtf16Le, false, u""},
    {"UTF-16 odd byte at the end", "\x00\x41\x00"sv, kUtf16Be, false, u""},
};

// A failing row must give nullopt, never a partial text.
TEST(DecodeText, Table) {
  for (const auto& c : kDecodeCases) {
    const std::optional<std::u16string> text = DecodeText(c.bytes, c.encoding);
    if (c.ok) {
      EXPECT_EQ(text, std::u16string(c.text)) << c.rule;
    } else {
      EXPECT_EQ(text, std::nullopt) << c.rule;
    }
    // For UTF-8 rows, Utf8ToUtf16 must give the same result, failure included, so the two decoders
    // cannot drift apart.
    if (c.encoding == kUtf8) {
      EXPECT_EQ(Utf8ToUtf16(c.bytes), text) << c.rule << " (Utf8ToUtf16 agrees)";
    }
  }
}

// The reverse table gives a text, an encoding, whether EncodeText must succeed and the exact
// bytes. One refused character fails the whole text, as the soft hyphen row shows.
constexpr struct {
  const char* rule;
  std::u16string_view text;
  Encoding encoding;
  bool ok;
  std::string_view bytes;
} kEncodeCases[] = {
    {"wave dash in Shift_JIS", u"\u301C", kSjis, true, "\x81\x60"},
    {"fullwidth tilde is not Shift_JIS", u"\uFF5E", kSjis, false, ""},
    {"fullwidth tilde in code page 932", u"\uFF5E", kCp932, true, "\x81\x60"},
    {"wave dash is not code page 932", u"\u301C", kCp932, false, ""},
    {"the other Shift_JIS forms", u"\u2016\u2212\u00A2\u00A3\u00AC", kSjis, true,
     "\x81\x61\x81\x7C\x81\x91\x81\x92\x81\xCA"},
    {"fullwidth not sign is not Shift_JIS", u"\uFFE2", kSjis, false, ""},
    {"circled digit one is not Shift_JIS", u"\u2460", kSjis, false, ""},
    {"circled digit one in code page 932", u"\u2460", kCp932, true, "\x87\x40"},
    {"user-defined area is not Shift_JIS", u"\uE000", kSjis, false, ""},
    {"extra single bytes of code page 932", u"a\u0080\uF8F0\uF8F1\uF8F2\uF8F3\u3042", kCp932, true,
     "a\x80\xA0\xFD\xFE\xFF\x82\xA0"},
    {"extra single bytes are not Shift_JIS", u"\uF8F0", kSjis, false, ""},
    {"control codes are themselves", u"\u001A\u001C\u007F", kCp932, true, "\x1A\x1C\x7F"},
    {"control codes are themselves (Shift_JIS)", u"\u001A\u001C\u007F", kSjis, true,
     "\x1A\x1C\x7F"},
    {"backslash and tilde", u"\\~", kSjis, true, "\x5C\x7E"},
    {"the yen sign is not written as 5C", u"\u00A5", kSjis, false, ""},
    {"a character Shift_JIS lacks", u"\u3042\u00E9", kSjis, false, ""},
    {"a character beyond U+FFFF in Shift_JIS", u"\xD83D\xDE00", kSjis, false, ""},
    {"a soft hyphen is refused, not dropped", u"a\u00ADb", kCp932, false, ""},
    {"UTF-8 surrogate pair", u"\xD83D\xDE00", kUtf8, true, "\xF0\x9F\x98\x80"},
    {"UTF-8 byte-order mark character",
     u"\uFEFF"
     "a",
     kUtf8, true,
     "\xEF\xBB\xBF"
     "a"},
    {"UTF-8 lone lead surrogate at the end", u"a\xD800", kUtf8, false, ""},
    {"UTF-8 lone trail surrogate",
     u"a\xDC00"
     "b",
     kUtf8, false, ""},
    {"UTF-8 surrogates in the wrong order", u"\xDE00\xD83D", kUtf8, false, ""},
    {"empty text", u"", kCp932, true, ""},
    {"UTF-16LE, no mark added", u"a\u3042\xD83D\xDE00", kUtf16Le, true,
     "a\0\x42\x30\x3D\xD8\x00\xDE"sv},
    {"UTF-16BE", u"a\u3042", kUtf16Be, true, "\0a\x30\x42"sv},
    {"UTF-16 lone surrogate", u"a\xD800", kUtf16Le, false, ""},
};

TEST(EncodeText, Table) {
  for (const auto& c : kEncodeCases) {
    const std::optional<std::string> bytes = EncodeText(c.text, c.encoding);
    if (c.ok) {
      EXPECT_EQ(bytes, std::string(c.bytes)) << c.rule;
    } else {
      EXPECT_EQ(bytes, std::nullopt) << c.rule;
    }
    // For UTF-8 rows, Utf16ToUtf8 must agree with EncodeText, so it too fails on lone or
    // misordered surrogates.
    if (c.encoding == kUtf8) {
      EXPECT_EQ(Utf16ToUtf8(c.text), bytes) << c.rule << " (Utf16ToUtf8 agrees)";
    }
  }
}

// Whatever a one- or two-byte sequence decodes to can be written back, and the bytes
// written read back as the same text: the encoder is the exact inverse of the decoder.
TEST(EncodeText, WritesBackEveryCharacterThatIsRead) {
  for (const Encoding encoding : {kSjis, kCp932}) {
    // This counts the sequences that decoded, for the guard after the loops.
    int decoded = 0;
    for (int first = 0; first < 0x100; ++first) {
      // When second is -1, first is tried as a single byte. Values 0 through 255 try first
      // followed by each possible second byte. That makes 256 times 257 sequences for each
      // encoding.
      for (int second = -1; second < 0x100; ++second) {
        // Bytes above 0x7F are cast to char so the string holds the raw byte value.
        std::string bytes(1, static_cast<char>(first));
        if (second >= 0)
          bytes.push_back(static_cast<char>(second));
        const std::optional<std::u16string> text = DecodeText(bytes, encoding);
        // Sequences that do not decode are skipped: only what reads must write back.
        if (!text)
          continue;
        ++decoded;
        const std::optional<std::string> written = EncodeText(*text, encoding);
        // ASSERT ends the test at the first text that cannot be written, printing the bytes in
        // hex.
        ASSERT_TRUE(written.has_value()) << "bytes " << std::hex << first << " " << second;
        // The comparison is on text, so two byte sequences that read as the same text both pass.
        EXPECT_EQ(DecodeText(*written, encoding), text)
            << "bytes " << std::hex << first << " " << second;
      }
    }
    // Guards the loop itself: most sequences must have been tried.
    EXPECT_GT(decoded, 20000);
  }
}

// Expected code-point counts: a pair counts as one, and every lone or misordered surrogate counts
// as one on its own.
constexpr struct {
  std::u16string_view text;
  std::size_t count;
} kCountCases[] = {
    {u"", 0},
    {u"abc", 3},
    {u"a\xD83D\xDE00"
     "b",
     3},                         // a pair is one character
    {u"\xD800", 1},              // a lone surrogate is one
    {u"\xDE00\xD83D", 2},        // trail then lead is not a pair
    {u"\xD83D\xD83D\xDE00", 2},  // a lone lead, then a pair
};

TEST(CountCodePoints, Table) {
  for (const auto& c : kCountCases) {
    // The message gives the length in UTF-16 units, because a u16string_view cannot be streamed
    // into a gtest message.
    EXPECT_EQ(CountCodePoints(c.text), c.count) << "text of " << c.text.size() << " units";
  }
}

// The writers take characters one at a time with CodePointAt: a pair is one character and
// moves past both halves, a half alone is refused wherever it stands.
TEST(CodePointAt, JoinsPairsAndRefusesLoneHalves) {
  // Each row reads one character at `at`, and `last` is where `at` is left on success. For
  // "x\U0001F363y" read from 1, the pair is joined and `at` ends at 2, on its low half, so one
  // more step reaches y.
  const struct {
    std::u16string_view text;
    std::size_t at;
    std::optional<char32_t> character;
    std::size_t last;  // where `at` ends when a character is read
  } kCases[] = {
      {u"a", 0, U'a', 0},
      {u"\uFFFF", 0, U'\uFFFF', 0},
      {u"x\U0001F363y", 1, U'\U0001F363', 2},
      {u"\xD800", 0, std::nullopt, 0},  // a high half at the end
      {u"\xD800"
       u"a",
       0, std::nullopt, 0},                         // a high half before another character
      {u"\xD800\xD800\xDC00", 0, std::nullopt, 0},  // two high halves
      {u"\xDC00", 0, std::nullopt, 0},              // a low half alone
      {u"\U0001F363", 1, std::nullopt, 1},          // the low half of a pair, read on its own
  };
  for (const auto& c : kCases) {
    std::size_t at = c.at;
    EXPECT_EQ(CodePointAt(c.text, at), c.character) << "at " << c.at << " of " << c.text.size();
    // `at` is checked only on success. Where it is left after a refusal is not part of the rule.
    if (c.character) {
      EXPECT_EQ(at, c.last) << "at " << c.at << " of " << c.text.size();
    }
  }
}

}  // namespace
}  // namespace qevra::formats

namespace qevra::formats {
namespace {

// Decodes `bytes` with a StreamDecoder in pieces cut at `cuts` (ascending offsets).
std::optional<std::u16string> DecodeInPieces(std::string_view bytes, Encoding encoding,
                                             const std::vector<std::size_t>& cuts) {
  StreamDecoder decoder(encoding);
  std::u16string out;
  std::size_t from = 0;
  for (std::size_t i = 0; i <= cuts.size(); ++i) {
    const std::size_t to = i < cuts.size() ? cuts[i] : bytes.size();
    // A failure in any piece fails the whole, as it would in DecodeText.
    if (!decoder.Decode(bytes.substr(from, to - from), i == cuts.size(), out))
      return std::nullopt;
    from = to;
  }
  return out;
}

TEST(StreamDecoder, PiecesCutAnywhereDecodeAsTheWhole) {
  const struct {
    std::string_view bytes;
    Encoding encoding;
  } kCases[] = {
      {"\xEF\xBB\xBF"
       "a\xE3\x81\x82\xF0\x9F\x8D\xA3z",
       kUtf8},                                  // mark, 3 and 4 bytes
      {"a\xE3\x81", kUtf8},                     // cut short at the end
      {"\xE3\x81\x82\xFF\xE3\x81\x82", kUtf8},  // an invalid byte
      {"\x82\xA0\x81\x60"
       "a\x87\x40\xA0\x1A",
       kCp932},  // pairs and patched bytes
      {"\x82\xA0\x81\x60"
       "a\x83\x5C",
       kSjis},                                           // 5C as a trail byte
      {"\x82\xA0\x87\x40", kSjis},                       // a code page 932 pair
      {"a\x82", kCp932},                                 // a lead byte at the end
      {"\x41\x00\x3D\xD8\x63\xDF\x42\x00"sv, kUtf16Le},  // a pair
      {"\x00\x41\xD8\x3D\x00"sv, kUtf16Be},              // a lone lead, an odd byte
  };
  for (const auto& c : kCases) {
    // `whole` may be nullopt. Every way of cutting must then fail in the same way.
    const std::optional<std::u16string> whole = DecodeText(c.bytes, c.encoding);
    // This tries every single cut, from before the first byte to after the last.
    for (std::size_t cut = 0; cut <= c.bytes.size(); ++cut) {
      EXPECT_EQ(DecodeInPieces(c.bytes, c.encoding, {cut}), whole)
          << "cut at " << cut << " of " << c.bytes.size();
    }
    std::vector<std::size_t> every_byte;
    // Cuts at 1 through size - 1 feed the decoder one byte per call.
    for (std::size_t i = 1; i < c.bytes.size(); ++i) {
      every_byte.push_back(i);
    }
    EXPECT_EQ(DecodeInPieces(c.bytes, c.encoding, every_byte), whole) << "one byte at a time";
  }
}

}  // namespace
}  // namespace qevra::formats

namespace qevra::formats {
namespace {

// A FileDecoder run yields the text (or nullopt on failure) and whether a UTF-16 mark chose the
// encoding. operator== lets a whole expected row be compared at once.
struct FileDecoded {
  std::optional<std::u16string> text;
  bool utf16_by_mark = false;

  bool operator==(const FileDecoded&) const = default;
};

// Decodes `bytes` with a FileDecoder whole, or in pieces of `piece` bytes.
FileDecoded DecodeFile(std::string_view bytes, Encoding encoding, std::size_t piece) {
  FileDecoder decoder(encoding);
  FileDecoded decoded{.text = std::u16string()};
  do {
    const std::string_view next = bytes.substr(0, piece);
    bytes.remove_prefix(next.size());
    // The final flag is set when nothing is left after this piece.
    if (!decoder.Decode(next, bytes.empty(), *decoded.text)) {
      decoded.text.reset();
      break;
    }
  } while (!bytes.empty());
  // This flag is read even after a failure: a UTF-16 file that fails to decode still reports that
  // its mark chose UTF-16.
  decoded.utf16_by_mark = decoder.utf16_by_mark();
  return decoded;
}

TEST(FileDecoder, AUtf16ByteOrderMarkDecidesTheEncoding) {
  const struct {
    const char* rule;
    std::string_view bytes;
    Encoding encoding;
    FileDecoded decoded;
  } kCases[] = {
      // 日本語 as Notepad saves it as "Unicode": code page 932 reads the same bytes too.
      {"little-endian by its mark, whatever the encoding asked",
       "\xFF\xFE\xE5\x65\x2C\x67\x9E\x8A",
       kCp932,
       {u"日本語", true}},
      {"big-endian by its mark", "\xFE\xFF\x65\xE5\x67\x2C\x8A\x9E", kUtf8, {u"日本語", true}},
      {"a second mark is a character", "\xFF\xFE\xFF\xFE", kSjis, {u"\uFEFF", true}},
      {"the mark alone is an empty text", "\xFF\xFE", kUtf8, {u"", true}},
      {"UTF-16 that does not decode fails",
       "\xFF\xFE\x00\xD8\x41\x00"sv,
       kCp932,
       {std::nullopt, true}},
      {"an odd byte at the end fails", "\xFE\xFF\x00\x41\x42"sv, kCp932, {std::nullopt, true}},
      {"no mark: the encoding asked", "\x82\xA0\xFF", kCp932, {u"\u3042\uF8F3", false}},
      {"a UTF-8 mark is UTF-8's",
       "\xEF\xBB\xBF"
       "a",
       kUtf8,
       {u"\uFEFFa", false}},
      {"one byte that could begin a mark", "\xFF", kCp932, {u"\uF8F3", false}},
      {"an empty file", "", kUtf8, {u"", false}},
  };
  for (const auto& c : kCases) {
    // Pieces of 1, 2 and 3 bytes split the two-byte mark or a UTF-16 unit across calls. The result
    // must still match decoding the whole.
    for (const std::size_t piece :
         {std::size_t{1}, std::size_t{2}, std::size_t{3}, c.bytes.size()}) {
      // For the empty file, the whole-file piece size is 0. It is raised to 1 so that DecodeFile's
      // loop ends.
      EXPECT_EQ(DecodeFile(c.bytes, c.encoding, std::max<std::size_t>(piece, 1)), c.decoded)
          << c.rule << ", pieces of " << piece;
    }
  }
}

}  // namespace
}  // namespace qevra::formats
