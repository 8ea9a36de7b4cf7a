// tests/formats/csv_file_test.cc
//
// The CSV reader and writer: the parsing rules, the bytes written, round trips, the cell
// cap, and UTF-16 files found by their byte-order mark.
#include "formats/csv_file.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace qevra::formats {
namespace {

// kMissing is an absent cell, which is not the same as an empty text u"". An unquoted empty field
// reads as kMissing, and a quoted "" reads as u"".
constexpr std::nullopt_t kMissing = std::nullopt;
// kRows reads a blank line as a row of no cells, and kSkip drops it. The case names tie kRows to
// encrypting and kSkip to decrypting.
constexpr BlankLines kRows = BlankLines::kRowOfMissingCells;
constexpr BlankLines kSkip = BlankLines::kSkip;

struct ParseCase {
  const char* rule;
  std::string_view bytes;
  Encoding encoding;
  BlankLines blank_lines;
  std::optional<CsvTable> table;  // nullopt: refused
};

// Each case is compared as a whole optional. A refused input must give nullopt, and an accepted
// one must match cell for cell, including which cells are missing.
TEST(ParseCsv, Table) {
  const ParseCase kCases[] = {
      {"quotes, commas and line breaks inside quoted fields",
       "\"a,b\",\"say \"\"hi\"\"\",\"l1\r\nl2\nl3\rl4\"\r\n", Encoding::kUtf8, kSkip,
       CsvTable{{u"a,b", u"say \"hi\"", u"l1\r\nl2\nl3\rl4"}}},
      {"a blank line is a row of no cells when encrypting", "a,b\r\n\r\nc,d\r\n", Encoding::kUtf8,
       kRows, CsvTable{{u"a", u"b"}, {}, {u"c", u"d"}}},
      {"a blank line is skipped when decrypting", "a,b\r\n\r\nc,d\r\n", Encoding::kUtf8, kSkip,
       CsvTable{{u"a", u"b"}, {u"c", u"d"}}},
      {"CR LF, lone CR and lone LF are each one line end", "a\r\n\r\nb\r\rc\n\nd", Encoding::kUtf8,
       kRows, CsvTable{{u"a"}, {}, {u"b"}, {}, {u"c"}, {}, {u"d"}}},
      {"the last line end makes no row", "a\r\nb\n", Encoding::kUtf8, kRows,
       CsvTable{{u"a"}, {u"b"}}},
      {"blank lines at the start and the end are rows", "\r\na\r\n\r\n", Encoding::kUtf8, kRows,
       CsvTable{{}, {u"a"}, {}}},
      {"only blank lines: rows of no cells", "\r\n\n", Encoding::kUtf8, kRows, CsvTable{{}, {}}},
      {"only blank lines, skipped", "\r\n\n", Encoding::kUtf8, kSkip, CsvTable{}},
      {"an empty unquoted field is missing, a quoted one an empty text", "a,,\"\",\r\n",
       Encoding::kUtf8, kSkip, CsvTable{{u"a", kMissing, u"", kMissing}}},
      {"a quoted empty field alone on the first line", "\"\"", Encoding::kUtf8, kSkip,
       CsvTable{{u""}}},
      {"ragged rows stay ragged", "a\r\nb,c,d\r\ne,f", Encoding::kUtf8, kSkip,
       CsvTable{{u"a"}, {u"b", u"c", u"d"}, {u"e", u"f"}}},
      {"trailing commas are missing cells", "a,,\r\n,\r\n", Encoding::kUtf8, kSkip,
       CsvTable{{u"a", kMissing, kMissing}, {kMissing, kMissing}}},
      {"a one-column table with a blank row", "x\r\n\r\ny\r\n", Encoding::kUtf8, kRows,
       CsvTable{{u"x"}, {}, {u"y"}}},
      {"numbers keep their characters", "007,1.50,1e3,-0\r\n", Encoding::kUtf8, kSkip,
       CsvTable{{u"007", u"1.50", u"1e3", u"-0"}}},
      {"spaces and tabs are kept", " a , b\t,\" q \",\t\r\n", Encoding::kUtf8, kSkip,
       CsvTable{{u" a ", u" b\t", u" q ", u"\t"}}},
      {"a line of spaces is not blank", " \r\n", Encoding::kUtf8, kSkip, CsvTable{{u" "}}},
      {"the byte-order mark is not part of the first cell",
       "\xEF\xBB\xBF"
       "a,b\r\n",
       Encoding::kUtf8, kSkip, CsvTable{{u"a", u"b"}}},
      {"a second byte-order mark is text",
       "\xEF\xBB\xBF\xEF\xBB\xBF"
       "a",
       Encoding::kUtf8, kSkip, CsvTable{{u"\uFEFFa"}}},
      {"a byte-order mark alone is an empty table", "\xEF\xBB\xBF", Encoding::kUtf8, kRows,
       CsvTable{}},
      {"an empty file is an empty table", "", Encoding::kUtf8, kRows, CsvTable{}},
      {"Shift_JIS", "\x82\xA0,\x81\x60\r\n\"\x83\x5C\"", Encoding::kShiftJis, kSkip,
       CsvTable{{u"\u3042", u"\u301C"}, {u"\u30BD"}}},
      {"code page 932", "\x87\x40,\x81\x60", Encoding::kCp932, kSkip,
       CsvTable{{u"\u2460", u"\uFF5E"}}},
      {"bytes that do not decode", "a,\x82\xA0", Encoding::kUtf8, kSkip, std::nullopt},
      {"an unterminated quote at the end", "a,\"bc\r\nd", Encoding::kUtf8, kSkip, std::nullopt},
      {"an unterminated quote after a doubled quote", "\"x\"\"", Encoding::kUtf8, kSkip,
       std::nullopt},
      {"an unterminated quote after text after a closing quote", "\"a\"b,\"c", Encoding::kUtf8,
       kSkip, std::nullopt},
      // Quotes as spreadsheets read them: inside an unquoted field a quote is a character;
      // after a closing quote the field goes on with the text as it stands.
      {"a quote in an unquoted field", "12\" pipe,5\r\nab\"c\r\n", Encoding::kUtf8, kSkip,
       CsvTable{{u"12\" pipe", u"5"}, {u"ab\"c"}}},
      {"quotes in an unquoted field, doubled or at its end", "a\"\"b,c\"\r\n", Encoding::kUtf8,
       kSkip, CsvTable{{u"a\"\"b", u"c\""}}},
      {"text after a closing quote", "\"ab\"c,d\r\n", Encoding::kUtf8, kSkip,
       CsvTable{{u"abc", u"d"}}},
      {"a quote after a closing quote and text", "\"x\"y\"z\",w\n", Encoding::kUtf8, kSkip,
       CsvTable{{u"xy\"z\"", u"w"}}},
      {"a space after a closing quote", "\"ab\" ,c\r\n", Encoding::kUtf8, kSkip,
       CsvTable{{u"ab ", u"c"}}},
      {"a line end right after a closing quote", "\"a\"\r\n\"b\"\"\"\n", Encoding::kUtf8, kSkip,
       CsvTable{{u"a"}, {u"b\""}}},
      {"a field with a quote inside, at the end of the file", "a,b\"", Encoding::kUtf8, kSkip,
       CsvTable{{u"a", u"b\""}}},
  };
  for (const ParseCase& c : kCases) {
    EXPECT_EQ(ParseCsv(c.bytes, c.encoding, c.blank_lines), c.table) << c.rule;
  }
}

TEST(FormatCsv, BytesOfASmallTable) {
  const CsvTable table = {
      {u"a", kMissing, u""},
      {u"x", u"y \"q\"", u"1,2"},
      {kMissing, kMissing, kMissing},
      {u"l1\nl2", u" s ", u"\u3042\r"},
  };
  // Worked bytes: a UTF-8 mark first and CR LF after every row. A missing cell writes nothing,
  // while an empty text writes "". A cell holding a quote, comma, CR or LF is quoted with its
  // quotes doubled, so y "q" becomes "y ""q""". Spaces alone do not cause quoting.
  EXPECT_EQ(FormatCsv(table),
            "\xEF\xBB\xBF"
            "a,,\"\"\r\n"
            "x,\"y \"\"q\"\"\",\"1,2\"\r\n"
            ",,\r\n"
            "\"l1\nl2\", s ,\"\xE3\x81\x82\r\"\r\n");
}

TEST(FormatCsv, RowOfMissingCellsIsNeverABlankLine) {
  // With width 1, the middle row's one missing cell would be an empty line that a kSkip reader
  // drops. It is written as "" instead, so the row comes back, though as an empty text rather than
  // a missing cell.
  const CsvTable one_column = {{u"a"}, {kMissing}, {u"b"}};
  const std::optional<std::string> bytes = FormatCsv(one_column);
  EXPECT_EQ(bytes,
            "\xEF\xBB\xBF"
            "a\r\n\"\"\r\nb\r\n");
  ASSERT_TRUE(bytes.has_value());
  // The row survives a reader that skips blank lines, as an empty text.
  EXPECT_EQ(ParseCsv(*bytes, Encoding::kUtf8, kSkip), (CsvTable{{u"a"}, {u""}, {u"b"}}));

  // A row of no cells is padded to the width of 1 and then written as "", just like a lone missing
  // cell.
  EXPECT_EQ(FormatCsv(CsvTable{CsvRow{}}), "\xEF\xBB\xBF\"\"\r\n") << "a row of no cells";
}

TEST(FormatCsv, EmptyTableAndLoneSurrogate) {
  EXPECT_EQ(FormatCsv({}), "\xEF\xBB\xBF");
  // U+D800 with no partner cannot be encoded as UTF-8, so the whole table is refused rather than
  // written without that cell.
  EXPECT_EQ(FormatCsv({{u"ok", u"a\xD800"}}), std::nullopt);
}

TEST(FormatCsv, ReadsBackToTheSameCells) {
  // A first cell that starts with U+FEFF survives the round trip, because the reader strips only
  // the first mark and the writer always puts its own mark before the cells.
  const CsvTable table = {
      {u"\uFEFF"
       "first",
       u"", kMissing, u"\"", u"\"\""},
      {u",", u"\r\n", u"\r", u"\n", u"\n\n"},
      {kMissing, kMissing, kMissing, kMissing, kMissing},
      {u" ", u"\t", u"007", u"a\"b,c", u"\xD83D\xDE00"},
      {u"\u3042\u301C", kMissing, kMissing, kMissing, u"end"},
  };
  const std::optional<std::string> bytes = FormatCsv(table);
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(ParseCsv(*bytes, Encoding::kUtf8, kSkip), table);
  // Reading with kRows gives the same table. The all-missing row was written as ",,,,", never as a
  // blank line a kRows reader would turn into a row of no cells.
  EXPECT_EQ(ParseCsv(*bytes, Encoding::kUtf8, kRows), table) << "no blank line was written";
}

TEST(FormatCsv, PadsRaggedRowsAsItWrites) {
  // The widest row has 3 cells, so every row is padded with missing cells to 3. Both the empty row
  // and {kMissing} become ",,". CsvWidth is at least 1, even for an empty table or one of only
  // empty rows.
  const CsvTable ragged = {{u"a"}, {}, {u"b", kMissing, u"d"}, {kMissing}};
  EXPECT_EQ(FormatCsv(ragged),
            "\xEF\xBB\xBF"
            "a,,\r\n,,\r\nb,,d\r\n,,\r\n");
  EXPECT_EQ(CsvWidth(ragged), 3u);
  EXPECT_EQ(CsvWidth({}), 1u);
  EXPECT_EQ(CsvWidth({{}, {}}), 1u);
}

TEST(FormatCsv, QuotesInUnquotedFieldsComeBackExactly) {
  // What a spreadsheet writes for 12" pipe and for a field after a closing quote.
  const std::optional<CsvTable> read =
      ParseCsv("12\" pipe,5\r\n\"x\"y,a\"\"b\r\n", Encoding::kUtf8, kRows);
  // The reader keeps a""b as four literal characters, because quotes inside an unquoted field are
  // text. The text after a closing quote joins the field, giving xy.
  ASSERT_EQ(read, (CsvTable{{u"12\" pipe", u"5"}, {u"xy", u"a\"\"b"}}));
  const std::optional<std::string> bytes = FormatCsv(*read);
  // The writer quotes the cell that now holds quotes and doubles each one, so a""b becomes
  // "a""""b". The bytes differ from the input, but reading them back gives the same cells.
  EXPECT_EQ(bytes,
            "\xEF\xBB\xBF"
            "\"12\"\" pipe\",5\r\nxy,\"a\"\"\"\"b\"\r\n");
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(ParseCsv(*bytes, Encoding::kUtf8, kSkip), read);
}

// rows x widest row may be kCsvCellCap, not one more; blank lines are rows only when
// they are read as rows.
TEST(ParseCsv, RefusesATableOverTheCellCap) {
  static_assert(kCsvCellCap == 1'000'000);
  const std::string row_of_1000 = std::string(999, ',') + "\r\n";
  // Traced: the first row of 999 commas ends at its CR LF and has 1000 cells. Each of the 999 LFs
  // then ends a blank row, and the last line end makes no row. That gives 1000 rows by 1000 cells,
  // exactly 1,000,000.
  const std::string at_cap = row_of_1000 + std::string(999, '\n');
  const std::optional<CsvTable> table = ParseCsv(at_cap, Encoding::kUtf8, kRows);
  ASSERT_TRUE(table.has_value());
  EXPECT_EQ(table->size(), 1000u);
  EXPECT_EQ(CsvWidth(*table), 1000u);
  // One more LF makes 1001 rows times 1000, which is over the cap. With kSkip the same bytes are a
  // single row.
  EXPECT_EQ(ParseCsv(at_cap + "\n", Encoding::kUtf8, kRows), std::nullopt) << "one row more";
  EXPECT_TRUE(ParseCsv(at_cap + "\n", Encoding::kUtf8, kSkip).has_value())
      << "skipped blank lines are no rows";
  // 1000 blank rows followed by a row of 1000 cells count as 1001 × 1000. The widest row sets the
  // width for every row, so narrow rows still count at full width.
  EXPECT_EQ(ParseCsv(std::string(1000, '\n') + std::string(999, ','), Encoding::kUtf8, kRows),
            std::nullopt)
      << "a wide row after many narrow ones";
  // Blank rows count as width 1, so a million of them is exactly the cap.
  EXPECT_TRUE(ParseCsv(std::string(1'000'000, '\n'), Encoding::kUtf8, kRows).has_value())
      << "a million blank lines are a million cells";
  // A million commas make one row of 1,000,001 cells.
  EXPECT_EQ(ParseCsv(std::string(1'000'000, ','), Encoding::kUtf8, kRows), std::nullopt)
      << "a row of a million and one cells";
}

TEST(ReadAnCsvFile, ReadsATableOfUpToTheCap) {
  static_assert(kAnCsvFileCap >= 4'400'003, "the largest an_ table the program writes");
  const std::string head =
      "\xEF\xBB\xBF"
      "12,,\"\"\r\n\r\n";
  // The head has the mark, a row of 12, a missing cell and an empty text, and a blank line.
  // Padding with '3' brings the file to exactly kAnCsvFileCap bytes, and the padding forms a last
  // line with no line end.
  const std::string at_cap = head + std::string(kAnCsvFileCap - head.size(), '3');
  const testing_support::TempDir dir;
  const auto read = [&](const char* name, const std::string& bytes) {
    return ReadAnCsvFile(testing_support::WriteFile(dir, name, bytes));
  };
  const Result<CsvTable> table = read("at.csv", at_cap);
  ASSERT_TRUE(table.ok()) << OutcomeName(table.outcome);
  EXPECT_EQ(table.value,
            (CsvTable{{u"12", kMissing, u""}, {std::u16string(kAnCsvFileCap - head.size(), u'3')}}))
      << "the blank line skipped, the mark not in the first cell";
  // A file one byte over the cap, one with an open quote and a missing file all give the same
  // kReadError.
  EXPECT_EQ(read("over.csv", at_cap + "3").outcome, Outcome::kReadError) << "one byte over";
  EXPECT_EQ(read("open.csv", "a,\"b\r\n").outcome, Outcome::kReadError) << "no table";
  EXPECT_EQ(ReadAnCsvFile(dir.path() / "missing.csv").outcome, Outcome::kReadError);
}

// A spreadsheet's "Unicode" export: UTF-16 with a byte-order mark. Its bytes often read
// as code page 932 too, as other characters; the mark decides instead.
TEST(ReadCsvForEncryption, AFileWithAUtf16MarkIsReadAsUtf16) {
  // kOrder is the order in which encodings are tried for a file with no UTF-16 mark; a UTF-16 mark
  // settles the encoding instead.
  constexpr std::array kOrder = {Encoding::kUtf8, Encoding::kShiftJis, Encoding::kCp932};
  const auto utf16 = [](std::string_view mark, std::u16string_view text, Encoding encoding) {
    // EncodeText's result is dereferenced without a check, so each text passed here must be
    // encodable in the given UTF-16 form.
    return std::string(mark) + *EncodeText(text, encoding);
  };
  const struct {
    const char* rule;
    std::string bytes;
    Outcome outcome;
    CsvTable table;
  } kCases[] = {
      {"little-endian, the mark not part of the first cell",
       utf16("\xFF\xFE", u"名前,値\r\n山田,\"0,7\"\r\n\r\n", Encoding::kUtf16Le), Outcome::kDone,
       CsvTable{{u"名前", u"値"}, {u"山田", u"0,7"}, {}}},
      {"big-endian", utf16("\xFE\xFF", u"a,,\U0001F363\n", Encoding::kUtf16Be), Outcome::kDone,
       CsvTable{{u"a", kMissing, u"\U0001F363"}}},
      {"a lone surrogate: unreadable, though code page 932 reads the bytes",
       std::string("\xFF\xFE\x00\xD8\x41\x00", 6),
       Outcome::kUnreadableText,
       {}},
      {"a quote left open: unreadable, though code page 932 reads the bytes as one cell",
       utf16("\xFF\xFE", u"\"\u2200", Encoding::kUtf16Le),
       Outcome::kUnreadableText,
       {}},
  };
  for (const auto& c : kCases) {
    const testing_support::TempDir dir;
    const Result<CsvTable> read =
        ReadCsvForEncryption(testing_support::WriteFile(dir, "in.csv", c.bytes), kOrder, 2000);
    EXPECT_EQ(OutcomeName(read.outcome), OutcomeName(c.outcome)) << c.rule;
    // A refused file must come with an empty table, not one partly read through another encoding.
    EXPECT_EQ(read.value, c.table) << c.rule;
  }
}

}  // namespace
}  // namespace qevra::formats
