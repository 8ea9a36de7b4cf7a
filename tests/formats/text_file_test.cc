// tests/formats/text_file_test.cc
//
// The text readers: the encodings tried in turn, the character limit, pieces joined at
// their edges, stops, the an_ text file's cap, and line ends.
#include "formats/text_file.h"

#include <array>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "core/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace qevra::formats {
namespace {

using ::std::literals::string_view_literals::operator""sv;
using testing_support::TempDir;
using testing_support::WriteFile;

// The three orders are named by the sequence in which encodings are tried. The UTF-16 cases call
// kUtf8SjisCp932 the single-file order and kUtf8Cp932Sjis the batch order. None of the three lists
// UTF-16, yet the UTF-16 cases below still decode, by their mark alone.
constexpr std::array kUtf8SjisCp932 = {Encoding::kUtf8, Encoding::kShiftJis, Encoding::kCp932};
constexpr std::array kUtf8Cp932Sjis = {Encoding::kUtf8, Encoding::kCp932, Encoding::kShiftJis};
constexpr std::array kCp932SjisUtf8 = {Encoding::kCp932, Encoding::kShiftJis, Encoding::kUtf8};

// Two cases read these same bytes. With UTF-8 first they give the five expected characters. With
// code page 932 first they give different characters, so the first encoding that accepts the bytes
// wins, not the best one.
constexpr std::string_view kKonnichiwaUtf8 =
    "\xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF";

// One loop runs every row, so each expectation streams `rule` to say which row failed.
constexpr struct {
  const char* rule;
  std::string_view bytes;
  // A span rather than an array, so a row can pass a prefix of an order.
  // std::span(kUtf8SjisCp932).first(2) drops code page 932, and bytes only it reads then come back
  // kUnreadableText.
  std::span<const Encoding> order;
  Outcome outcome;
  // Compared only for rows expecting kDone; failure rows leave it empty and it is never checked.
  std::u16string_view text;
} kEncryptionReadCases[] = {
    {"a code page 932 file falls through UTF-8 and Shift_JIS", "\x87\x40", kUtf8SjisCp932,
     Outcome::kDone, u"\u2460"},
    {"Shift_JIS before code page 932 reads 81 60 as the wave dash", "\x81\x60", kUtf8SjisCp932,
     Outcome::kDone, u"\u301C"},
    {"code page 932 before Shift_JIS reads 81 60 as the fullwidth tilde", "\x81\x60",
     kUtf8Cp932Sjis, Outcome::kDone, u"\uFF5E"},
    {"UTF-8 first reads UTF-8 as itself", kKonnichiwaUtf8, kUtf8Cp932Sjis, Outcome::kDone,
     u"\u3053\u3093\u306B\u3061\u306F"},
    {"code page 932 first reads the same UTF-8 bytes as other characters", kKonnichiwaUtf8,
     kCp932SjisUtf8, Outcome::kDone, u"\u7E3A\u8599\uFF53\u7E3A\uFF6B\u7E3A\uFF61\u7E3A\uFF6F"},
    {"CR LF and lone CR become LF", "a\r\nb\rc\n\r\r\nd", kUtf8SjisCp932, Outcome::kDone,
     u"a\nb\nc\n\n\nd"},
    {"line ends unified in a code page 932 reading", "\x82\xA0\r\n\x87\x40\r", kUtf8SjisCp932,
     Outcome::kDone, u"\u3042\n\u2460\n"},
    {"a UTF-8 byte-order mark stays",
     "\xEF\xBB\xBF"
     "abc",
     kUtf8SjisCp932, Outcome::kDone, u"\uFEFFabc"},
    {"an empty file is an empty text", "", kUtf8SjisCp932, Outcome::kDone, u""},
    {"no encoding reads it", "ok\x81\x20", kUtf8SjisCp932, Outcome::kUnreadableText, u""},
    {"only the listed encodings are tried", "\x87\x40", std::span(kUtf8SjisCp932).first(2),
     Outcome::kUnreadableText, u""},
    // 日本語 and a line end as Notepad saves them as "Unicode": valid code page 932 too.
    {"UTF-16LE by its mark, not code page 932 (single-file order)",
     "\xFF\xFE\xE5\x65\x2C\x67\x9E\x8A\x0D\x00\x0A\x00"sv, kUtf8SjisCp932, Outcome::kDone,
     u"日本語\n"},
    {"UTF-16LE by its mark, not code page 932 (batch order)",
     "\xFF\xFE\xE5\x65\x2C\x67\x9E\x8A\x0D\x00\x0A\x00"sv, kUtf8Cp932Sjis, Outcome::kDone,
     u"日本語\n"},
    {"UTF-16BE by its mark, a pair and a lone CR", "\xFE\xFF\xD8\x3C\xDF\x63\x00\x0D"sv,
     kCp932SjisUtf8, Outcome::kDone, u"\U0001F363\n"},
    {"UTF-16 that does not decode is unreadable, though code page 932 reads it",
     "\xFF\xFE\x00\xD8\x41\x00"sv, kUtf8Cp932Sjis, Outcome::kUnreadableText, u""},
    {"a UTF-16 mark alone is an empty text", "\xFE\xFF", kUtf8SjisCp932, Outcome::kDone, u""},
};

TEST(ReadTextForEncryption, Table) {
  for (const auto& c : kEncryptionReadCases) {
    // A fresh directory per row, so each row writes its own in.txt and no earlier row's file can
    // be read.
    const TempDir dir;
    const Result<std::u16string> result =
        ReadTextForEncryption(WriteFile(dir, "in.txt", c.bytes), c.order);
    // Outcomes are compared as names, so a mismatch prints readable outcomes.
    EXPECT_EQ(OutcomeName(result.outcome), OutcomeName(c.outcome)) << c.rule;
    // The text is checked only when the read succeeded and the row expects kDone. A wrong outcome
    // has already failed the line above.
    if (result.ok() && c.outcome == Outcome::kDone) {
      EXPECT_EQ(result.value, c.text) << c.rule;
    }
  }
}

// Both a missing path and a directory come back as kUnreadableText, while ReadAnTextFile reports
// the same two as kReadError.
TEST(ReadTextForEncryption, FileThatCannotBeOpenedIsUnreadable) {
  const TempDir dir;
  EXPECT_EQ(ReadTextForEncryption(dir.path() / "missing.txt", kUtf8SjisCp932).outcome,
            Outcome::kUnreadableText);
  EXPECT_EQ(ReadTextForEncryption(dir.path(), kUtf8SjisCp932).outcome, Outcome::kUnreadableText)
      << "a folder";
}

// The limit counts characters after line ends are unified, and a pair of surrogates counts as one.
// So "a\r\nb" is a, LF, b: three, which fits a limit of 3. Decoding is decided before the limit:
// "abcd\x81" is over 2 but comes back kUnreadableText.
TEST(ReadTextForEncryption, KeepsToTheCharacterLimit) {
  // Shift_JIS reads 82 A0 82 A0 as two characters. Against a limit of 1 that reading gives
  // kTooManyCharacters, rather than passing on to UTF-8.
  constexpr std::array kSjisFirst = {Encoding::kShiftJis, Encoding::kUtf8};
  const struct {
    const char* rule;
    std::string_view bytes;
    std::span<const Encoding> order;
    // Passed as the third argument; the calls in the other tests omit it.
    std::size_t limit;
    Outcome outcome;
    std::u16string_view text;
  } kCases[] = {
      {"exactly the limit", "abc", kUtf8SjisCp932, 3, Outcome::kDone, u"abc"},
      {"one over", "abcd", kUtf8SjisCp932, 3, Outcome::kTooManyCharacters, u""},
      {"CR LF counts once", "a\r\nb", kUtf8SjisCp932, 3, Outcome::kDone, u"a\nb"},
      {"a lone CR at the end counts once", "ab\r", kUtf8SjisCp932, 3, Outcome::kDone, u"ab\n"},
      {"a character beyond U+FFFF counts once", "\xF0\x9F\x8D\xA3\xF0\x9F\x8D\xA3", kUtf8SjisCp932,
       2, Outcome::kDone, u"\U0001F363\U0001F363"},
      {"and is over a limit of one", "\xF0\x9F\x8D\xA3\xF0\x9F\x8D\xA3", kUtf8SjisCp932, 1,
       Outcome::kTooManyCharacters, u""},
      {"over the limit but read by no encoding", "abcd\x81", kUtf8SjisCp932, 2,
       Outcome::kUnreadableText, u""},
      {"over the limit in the encoding that reads it", "\x87\x40\x87\x40", kUtf8SjisCp932, 1,
       Outcome::kTooManyCharacters, u""},
      {"the first encoding that reads it decides, over the limit or not", "\x82\xA0\x82\xA0",
       kSjisFirst, 1, Outcome::kTooManyCharacters, u""},
      {"UTF-16 counts characters, the mark not among them", "\xFF\xFE\x3C\xD8\x63\xDF\x61\x00"sv,
       kUtf8SjisCp932, 2, Outcome::kDone, u"\U0001F363a"},
      {"UTF-16 over the limit", "\xFF\xFE\x61\x00\x62\x00\x63\x00"sv, kUtf8SjisCp932, 2,
       Outcome::kTooManyCharacters, u""},
  };
  for (const auto& c : kCases) {
    const TempDir dir;
    const Result<std::u16string> result =
        ReadTextForEncryption(WriteFile(dir, "in.txt", c.bytes), c.order, c.limit);
    EXPECT_EQ(OutcomeName(result.outcome), OutcomeName(c.outcome)) << c.rule;
    if (result.ok() && c.outcome == Outcome::kDone) {
      EXPECT_EQ(result.value, c.text) << c.rule;
    }
  }
}

// Files of a few pieces whose line ends and characters straddle the pieces' edges read as
// they would whole.
TEST(ReadTextForEncryption, PiecesJoinAtTheirEdges) {
  // With pieces of N bytes, this filler puts the next two-byte sequence at offsets N-1 and N, one
  // byte on each side of the first edge. In the first row the b run ends at 2N-3, so E3 81 82 sits
  // at 2N-2..2N and is split two bytes to one.
  const std::string filler(core::kFilePieceSize - 1, 'a');
  const struct {
    const char* rule;
    std::string bytes;
    Encoding encoding;
  } kCases[] = {
      {"CR LF across an edge, then a UTF-8 character across the next",
       filler + "\r\n" + std::string(core::kFilePieceSize - 3, 'b') + "\xE3\x81\x82" + "z",
       Encoding::kUtf8},
      {"a Shift_JIS pair across an edge, then CR LF across the next",
       filler + "\x82\xA0" + std::string(core::kFilePieceSize - 2, 'b') + "\r\n" + "z",
       Encoding::kShiftJis},
      {"a code page 932 pair across an edge", filler + "\x87\x40" + "\r", Encoding::kCp932},
  };
  for (const auto& c : kCases) {
    const TempDir dir;
    // A one-encoding order, so each row exercises only that decoder's handling of split sequences.
    const std::array order = {c.encoding};
    const Result<std::u16string> result =
        ReadTextForEncryption(WriteFile(dir, "in.txt", c.bytes), order);
    ASSERT_TRUE(result.ok()) << c.rule;
    // The expected text decodes the whole byte string in one call, so the piecewise read must
    // equal a whole read. EXPECT_TRUE with == keeps a failure from printing two strings over a
    // piece long.
    EXPECT_TRUE(result.value == UnifyLineEnds(*DecodeText(c.bytes, c.encoding))) << c.rule;
  }

  // UTF-16LE: the mark, then a surrogate pair and a CR LF across the next two edges.
  std::string utf16 = "\xFF\xFE";
  // Mirrors every code unit added after the mark, so the expected text has no mark, as UTF-16
  // reads drop it.
  std::u16string text;
  // Appends a unit little-endian, low byte first: U+3042 adds 42 30.
  const auto add = [&](char16_t c) {
    utf16 += static_cast<char>(c & 0xFF);
    utf16 += static_cast<char>(c >> 8);
    text += c;
  };
  // Starting from the two mark bytes and growing by two, with an even piece size this stops at
  // N-2. The high surrogate then takes N-2..N-1 and the low one N..N+1, splitting the pair at the
  // first edge.
  while (utf16.size() < core::kFilePieceSize - 2)
    add(u'\u3042');
  add(0xD83C);
  add(0xDF63);
  // Fills to 2N-2, so CR takes 2N-2..2N-1 and LF 2N..2N+1, splitting CR LF at the second edge.
  while (utf16.size() < 2 * core::kFilePieceSize - 2)
    add(u'a');
  add(u'\r');
  add(u'\n');
  const TempDir dir;
  const Result<std::u16string> result =
      ReadTextForEncryption(WriteFile(dir, "in.txt", utf16), kUtf8SjisCp932);
  ASSERT_TRUE(result.ok()) << "UTF-16 across the edges";
  EXPECT_TRUE(result.value == UnifyLineEnds(text)) << "UTF-16 across the edges";
}

// The stop is requested before either call. A file of exactly one piece still reads through and
// reports the limit of 10. One byte more makes a second piece, and the result is kStopped, not
// kTooManyCharacters.
TEST(ReadTextForEncryption, AStopEndsAFileOfSeveralPiecesOnly) {
  const TempDir dir;
  std::stop_source stop;
  stop.request_stop();
  const std::string one_piece(core::kFilePieceSize, 'a');
  EXPECT_EQ(ReadTextForEncryption(WriteFile(dir, "one.txt", one_piece), kUtf8SjisCp932, 10,
                                  stop.get_token())
                .outcome,
            Outcome::kTooManyCharacters);
  EXPECT_EQ(ReadTextForEncryption(WriteFile(dir, "two.txt", one_piece + "b"), kUtf8SjisCp932, 10,
                                  stop.get_token())
                .outcome,
            Outcome::kStopped);
}

// Rows have no order: this reader takes only UTF-8, and bytes that do not decode give
// kOtherFailure rather than kUnreadableText.
constexpr struct {
  const char* rule;
  std::string_view bytes;
  Outcome outcome;
  std::u16string_view text;
} kAnReadCases[] = {
    {"a byte-order mark at the start is skipped",
     "\xEF\xBB\xBF"
     "0123",
     Outcome::kDone, u"0123"},
    {"no byte-order mark", "0123", Outcome::kDone, u"0123"},
    {"only one byte-order mark is skipped",
     "\xEF\xBB\xBF\xEF\xBB\xBF"
     "1",
     Outcome::kDone, u"\uFEFF1"},
    {"a mark inside the text is kept", "1\xEF\xBB\xBF", Outcome::kDone, u"1\uFEFF"},
    {"line ends unified",
     "\xEF\xBB\xBF"
     "1\r\n2\r3\n",
     Outcome::kDone, u"1\n2\n3\n"},
    {"a mark alone leaves an empty text", "\xEF\xBB\xBF", Outcome::kDone, u""},
    {"not UTF-8", "\xEF\xBB\xBF\x82\xA0", Outcome::kOtherFailure, u""},
    {"half a mark is not UTF-8",
     "\xEF\xBB"
     "1",
     Outcome::kOtherFailure, u""},
};

TEST(ReadAnTextFile, Table) {
  for (const auto& c : kAnReadCases) {
    const TempDir dir;
    const Result<std::u16string> result = ReadAnTextFile(WriteFile(dir, "an_x.txt", c.bytes));
    EXPECT_EQ(OutcomeName(result.outcome), OutcomeName(c.outcome)) << c.rule;
    if (result.ok() && c.outcome == Outcome::kDone) {
      EXPECT_EQ(result.value, c.text) << c.rule;
    }
  }
}

TEST(ReadAnTextFile, AFileOverTheCapIsAReadError) {
  static_assert(kAnTextFileCap >= 44'603, "the largest an_ text file the program writes");
  // Exactly kAnTextFileCap bytes, mark included. The read yields cap-3 characters, so the cap
  // counts file bytes, not characters.
  const std::string at_cap = "\xEF\xBB\xBF" + std::string(kAnTextFileCap - 3, '7');
  const TempDir dir;
  const Result<std::u16string> read = ReadAnTextFile(WriteFile(dir, "at.txt", at_cap));
  ASSERT_TRUE(read.ok()) << OutcomeName(read.outcome);
  EXPECT_EQ(read.value, std::u16string(kAnTextFileCap - 3, u'7'));
  // One byte past the cap is kReadError, the same outcome as a file that cannot be opened.
  EXPECT_EQ(ReadAnTextFile(WriteFile(dir, "over.txt", at_cap + "7")).outcome, Outcome::kReadError);
}

TEST(ReadAnTextFile, FileThatCannotBeOpenedIsReadError) {
  const TempDir dir;
  EXPECT_EQ(ReadAnTextFile(dir.path() / "missing.txt").outcome, Outcome::kReadError);
  EXPECT_EQ(ReadAnTextFile(dir.path()).outcome, Outcome::kReadError) << "a folder";
}

TEST(LineEnds, Unify) {
  // CR becomes LF, CR LF one LF, LF stays, and the last CR becomes LF: five input units give four
  // LFs.
  EXPECT_EQ(UnifyLineEnds(u"\r\r\n\n\r"), u"\n\n\n\n");
  // U+2028 passes through unchanged.
  EXPECT_EQ(UnifyLineEnds(u"a\u2028b"), u"a\u2028b") << "only CR and LF are line ends";
  // The platform's line ends: system_text_posix_test.cc, system_text_windows_test.cc.
}

TEST(Utf8Bytes, MarkAndLoneSurrogate) {
  // The second argument prepends EF BB BF.
  EXPECT_EQ(Utf8Bytes(u"\u3042", true), "\xEF\xBB\xBF\xE3\x81\x82");
  EXPECT_EQ(Utf8Bytes(u"\u3042", false), "\xE3\x81\x82");
  // With the mark, even empty text gives three bytes.
  EXPECT_EQ(Utf8Bytes(u"", true), "\xEF\xBB\xBF");
  // A lone surrogate gives nullopt rather than any bytes.
  EXPECT_EQ(Utf8Bytes(u"a\xD800", true), std::nullopt);
}

}  // namespace
}  // namespace qevra::formats
