// tests/jobs/encrypt_job_test.cc
//
// Encryption of each kind: the limit, the encodings of each variant, the bytes written,
// the shape of tables and documents kept, and failures that leave nothing behind.
#include "jobs/encrypt_job.h"

#include <gtest/gtest.h>

#include "cipher/unit_codec.h"
#include "core/atomic_file.h"
#include "formats/csv_file.h"
#include "formats/docx_file.h"
#include "tests/support/temp_dir.h"

namespace qevra::jobs {

using formats::Outcome;

namespace {

namespace fs = std::filesystem;
using testing_support::FileNames;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// DecodeAnText decodes with these same values, so it reads only files this test's encoder wrote.
constexpr core::CipherParams kCipher = {.tobisu = 23, .rtnum = 417};
// Every output name in this file carries this stamp, so expected names can be written out in full.
constexpr char kStamp[] = "2024-01-02_03-04-05";
constexpr char kBom[] = "\xEF\xBB\xBF";

// Only the variant changes between tests. The variant decides the order in which encodings are
// tried, as shown by TriesTheEncodingsOfEachVariantInTurn.
EncryptParams Params(Variant variant) {
  return {.cipher = kCipher, .run_stamp = kStamp, .variant = variant};
}

// The text an an_ text file holds, decoded with the test's parameters.
std::u16string DecodeAnText(const fs::path& path) {
  // An an_ text file is a byte-order mark followed by digits. The digits after the first 3 bytes
  // are decoded straight through the unit codec, without the decrypt job.
  const std::string bytes = ReadFile(path);
  EXPECT_EQ(bytes.substr(0, 3), kBom) << path;
  const std::optional<std::u16string> text =
      cipher::DecodeUnit(std::string_view(bytes).substr(3), kCipher.tobisu, kCipher.rtnum);
  EXPECT_TRUE(text.has_value()) << path;
  // A failed decode has already been recorded above. The empty string lets the caller's comparison
  // still run.
  return text.value_or(u"");
}

std::string Utf8(std::u16string_view text) {
  return *formats::Utf16ToUtf8(text);
}

std::string Docx(const std::vector<std::u16string>& paragraphs) {
  return *formats::BuildDocx(paragraphs);
}

TEST(EncryptJobTest, CountsTheLimitInEveryKindAndWritesNothingPastIt) {
  // Two cells of 1000 make exactly 2000, because the limit counts the characters of all cells
  // together.
  const std::string a1000(1000, 'a');
  const struct {
    const char* why;
    const char* name;
    std::string bytes;
    Outcome want;
  } cases[] = {
      {"text of 2000 characters", "t.txt", std::string(2000, 'a'), Outcome::kDone},
      {"text of 2001 characters", "t.txt", std::string(2001, 'a'), Outcome::kTooManyCharacters},
      {"2000 kanji count as characters, not bytes", "t.txt", Utf8(std::u16string(2000, u'漢')),
       Outcome::kDone},
      {"an astral character counts once", "t.txt", Utf8(std::u16string(1999, u'a') + u"\U0001F363"),
       Outcome::kDone},
      {"CR LF counts once", "t.txt",
       [] {
         // 1000 copies of "a\r\n" are 3000 bytes, but only 2000 characters once each CR LF counts
         // as one.
         std::string s;
         for (int i = 0; i < 1000; ++i)
           s += "a\r\n";
         return s;
       }(),
       Outcome::kDone},
      {"CR LF and one more", "t.txt",
       [] {
         std::string s;
         for (int i = 0; i < 1000; ++i)
           s += "a\r\n";
         // The extra "b" brings the count to 2001.
         return s + "b";
       }(),
       Outcome::kTooManyCharacters},
      {"empty text file", "t.txt", "", Outcome::kEmptyText},
      {"CSV cells of 2000 characters", "t.csv", a1000 + "," + a1000 + "\r\n,,\r\n", Outcome::kDone},
      {"CSV cells of 2001 characters", "t.csv", a1000 + "\r\n" + a1000 + "a\r\n",
       Outcome::kTooManyCharacters},
      {"Word paragraphs of 1500 and 500", "t.docx",
       Docx({std::u16string(1500, u'a'), u"", std::u16string(500, u'b')}), Outcome::kDone},
      {"Word paragraphs of 1500 and 600", "t.docx",
       Docx({std::u16string(1500, u'a'), std::u16string(600, u'b')}), Outcome::kTooManyCharacters},
  };
  for (const auto& c : cases) {
    const TempDir dir;
    const fs::path input = WriteFile(dir, c.name, c.bytes);
    // Both variants run with the same stamp, so the second run's outputs have the same names as
    // the first's and the directory still ends with three files.
    for (const Variant variant : {Variant::kSingleFile, Variant::kBatch}) {
      EXPECT_EQ(EncryptFile(input, Params(variant)).outcome, c.want) << c.why;
    }
    const fs::path suffix = fs::path(c.name).extension();
    const std::vector<std::string> done = {"an_t_2024-01-02_03-04-05" + suffix.string(),
                                           "ge_t_2024-01-02_03-04-05" + suffix.string(), c.name};
    // On success the an_ and ge_ files sit beside the input. On any refusal only the input
    // remains.
    EXPECT_EQ(FileNames(dir), c.want == Outcome::kDone ? done : std::vector<std::string>{c.name})
        << c.why;
    // The input file is left unaltered in every case.
    EXPECT_EQ(ReadFile(input), c.bytes) << c.why;
  }
}

TEST(EncryptJobTest, TriesTheEncodingsOfEachVariantInTurn) {
  const struct {
    const char* why;
    std::string bytes;
    Variant variant;
    std::u16string text;
  } cases[] = {
      {"81 60 is the wave dash when Shift_JIS comes first", "\x81\x60", Variant::kSingleFile,
       u"\u301C"},
      {"81 60 is the full-width tilde when code page 932 comes first", "\x81\x60", Variant::kBatch,
       u"\uFF5E"},
      {"87 40 exists only in code page 932", "\x87\x40", Variant::kSingleFile, u"\u2460"},
      {"UTF-8 comes first in the batch too",
       "\xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF", Variant::kBatch,
       u"こんにちは"},
      {"a byte-order mark is the first character",
       "\xEF\xBB\xBF"
       "abc",
       Variant::kBatch, u"\uFEFFabc"},
      {"and in the single-file variant",
       "\xEF\xBB\xBF"
       "abc",
       Variant::kSingleFile, u"\uFEFFabc"},
      {"line ends are unified", "a\r\nb\rc\n", Variant::kSingleFile, u"a\nb\nc\n"},
      // Notepad's "Unicode": the same bytes are valid code page 932 too.
      {"UTF-16 by its byte-order mark, the mark left out",
       std::string("\xFF\xFE\xE5\x65\x2C\x67\x9E\x8A\x0D\x00\x0A\x00", 12), Variant::kBatch,
       u"日本語\n"},
      {"and in the single-file variant", std::string("\xFE\xFF\x65\xE5\x67\x2C\x8A\x9E", 8),
       Variant::kSingleFile, u"日本語"},
  };
  for (const auto& c : cases) {
    const TempDir dir;
    const fs::path input = WriteFile(dir, "t.txt", c.bytes);
    ASSERT_EQ(EncryptFile(input, Params(c.variant)).outcome, Outcome::kDone) << c.why;
    // Each case checks the exact text decoded, so a different encoding order or mark handling
    // changes the result.
    EXPECT_EQ(DecodeAnText(dir.path() / "an_t_2024-01-02_03-04-05.txt"), c.text) << c.why;
  }
}

TEST(EncryptJobTest, WritesDigitsAfterAByteOrderMarkAndAByteCopyOfTheInput) {
  const TempDir dir;
  const std::string bytes = "日本語の\r\nテキスト\t19 characters or more";
  // A non-ASCII name must carry over into both the an_ and ge_ names.
  const fs::path input = WriteFile(dir, "メモ.txt", bytes);
  ASSERT_EQ(EncryptFile(input, Params(Variant::kSingleFile)).outcome, Outcome::kDone);

  const std::string an_file = ReadFile(dir.path() / fs::u8path("an_メモ_2024-01-02_03-04-05.txt"));
  ASSERT_GT(an_file.size(), 3U);
  EXPECT_EQ(an_file.substr(0, 3), kBom);
  // The digits after the mark come in whole multiples of 200.
  EXPECT_EQ((an_file.size() - 3) % 200, 0U);
  EXPECT_EQ(an_file.find_first_not_of("0123456789", 3), std::string::npos);  // no line end
  // The ge_ file is a byte-for-byte copy of the input, with its CR LF, not the unified text.
  EXPECT_EQ(ReadFile(dir.path() / fs::u8path("ge_メモ_2024-01-02_03-04-05.txt")), bytes);
}

TEST(EncryptJobTest, KeepsTheShapeOfTablesAndDocuments) {
  const TempDir dir;
  // The table has a missing middle cell, a quoted comma, a blank line, a leading-zero value and a
  // quoted empty field.
  const fs::path csv = WriteFile(dir, "t.csv", "a,,\"x,y\"\r\n\r\n007,\"\",z\r\n");
  ASSERT_EQ(EncryptFile(csv, Params(Variant::kBatch)).outcome, Outcome::kDone);
  const std::optional<formats::CsvTable> table =
      formats::ParseCsv(ReadFile(dir.path() / "an_t_2024-01-02_03-04-05.csv"),
                        formats::Encoding::kUtf8, formats::BlankLines::kSkip);
  ASSERT_TRUE(table.has_value());
  ASSERT_EQ(table->size(), 3U);  // the blank line is still a row
  for (const formats::CsvRow& row : *table) {
    EXPECT_EQ(row.size(), 3U);
  }
  EXPECT_EQ((*table)[0][1], std::nullopt);      // a missing cell stays missing
  EXPECT_EQ((*table)[2][1], std::u16string());  // an empty text encodes to no digits
  // A short cell still encodes to exactly 200 digits.
  EXPECT_EQ((*table)[0][0]->size(), 200U);

  // The middle paragraph is empty, to check it stays empty and is not dropped.
  const fs::path docx = WriteFile(dir, "d.docx", Docx({u"first", u"", u"third"}));
  ASSERT_EQ(EncryptFile(docx, Params(Variant::kBatch)).outcome, Outcome::kDone);
  const auto read = formats::ReadDocx(dir.path() / "an_d_2024-01-02_03-04-05.docx");
  ASSERT_TRUE(read.ok());
  const std::vector<std::u16string>* paragraphs = &read.value;
  ASSERT_EQ(paragraphs->size(), 3U);
  EXPECT_EQ((*paragraphs)[0].size(), 200U);
  EXPECT_TRUE((*paragraphs)[1].empty());
  EXPECT_EQ((*paragraphs)[2].size(), 200U);
}

TEST(EncryptJobTest, ReportsEachFailureAndLeavesNothingBehind) {
  const struct {
    const char* why;
    const char* name;
    std::string bytes;
    Outcome want;
  } cases[] = {
      {"bytes no encoding reads", "t.txt", "\x81\x20", Outcome::kUnreadableText},
      {"a CSV no encoding reads", "t.csv", "\x81\x20", Outcome::kUnreadableText},
      {"a CSV with an unterminated quote", "t.csv", "a,\"b\r\n", Outcome::kUnreadableText},
      {"a .docx that is not a zip", "t.docx", "not a zip", Outcome::kWordReadError},
      {"a suffix of no kind", "t.md", "text", Outcome::kOtherFailure},
      {"no suffix", "t", "text", Outcome::kOtherFailure},
  };
  for (const auto& c : cases) {
    const TempDir dir;
    const fs::path input = WriteFile(dir, c.name, c.bytes);
    EXPECT_EQ(EncryptFile(input, Params(Variant::kBatch)).outcome, c.want) << c.why;
    // No an_ or ge_ file is left after any failure.
    EXPECT_EQ(FileNames(dir), std::vector<std::string>{c.name}) << c.why;
  }
  const TempDir dir;
  // A missing .txt input is reported as unreadable text and writes nothing at all.
  EXPECT_EQ(EncryptFile(dir.path() / "missing.txt", Params(Variant::kBatch)).outcome,
            Outcome::kUnreadableText);
  EXPECT_TRUE(FileNames(dir).empty());
}

TEST(EncryptJobTest, TreatsASuffixInOtherCaseAsItsKindAndKeepsIt) {
  const TempDir dir;
  // An upper-case suffix is recognised as text, and the outputs keep the suffix's case.
  const fs::path input = WriteFile(dir, "t.TXT", "abc");
  ASSERT_EQ(EncryptFile(input, Params(Variant::kBatch)).outcome, Outcome::kDone);
  EXPECT_EQ(FileNames(dir), (std::vector<std::string>{"an_t_2024-01-02_03-04-05.TXT",
                                                      "ge_t_2024-01-02_03-04-05.TXT", "t.TXT"}));
}

TEST(EncryptJobTest, ACopyThatFailsLeavesTheAnFile) {
  const TempDir dir;
  const fs::path input = WriteFile(dir, "t.txt", "abc");
  // Static, so the capture-less callback below can reach it.
  static int writes_allowed = 0;
  writes_allowed = 1;  // the an_ file, then the disk is full
  // The callback is consulted on each write. The post-decrement lets the first write pass (1 > 0)
  // and refuses every later one (0, -1, ...).
  core::SetWriteBlockForTesting([](std::size_t) { return writes_allowed-- > 0; });
  const Outcome outcome = EncryptFile(input, Params(Variant::kBatch)).outcome;
  // Cleared before any assertion, so the block never outlasts this test.
  core::SetWriteBlockForTesting(nullptr);
  EXPECT_EQ(outcome, Outcome::kOtherFailure);
  // The an_ file written before the copy failed is kept.
  EXPECT_EQ(FileNames(dir), (std::vector<std::string>{"an_t_2024-01-02_03-04-05.txt", "t.txt"}));
}

// ---------------------------------------------------------------------------
// The read-back check: a writer fault, injected on the an_ bytes, fails the job and
// nothing is written.

// Sets the tamper while the object lives.
class TamperedAnFiles {
 public:
  // The constructor installs the tamper and the destructor clears it. Copying is deleted so that
  // exactly one object clears it.
  explicit TamperedAnFiles(void (*tamper)(std::string&)) { SetAnFileTamperForTesting(tamper); }
  TamperedAnFiles(const TamperedAnFiles&) = delete;
  TamperedAnFiles& operator=(const TamperedAnFiles&) = delete;
  ~TamperedAnFiles() { SetAnFileTamperForTesting(nullptr); }
};

// Every digit one more, 9 becoming 0. (Not every single digit of a block is read back:
// one changed digit may still decode to the same text, and the check rightly lets it be.)
void ChangeEveryDigit(std::string& bytes) {
  // Only digit bytes change, so a byte-order mark, commas and quotes are left as they are.
  for (char& c : bytes) {
    if (c >= '0' && c <= '9') {
      c = c == '9' ? '0' : static_cast<char>(c + 1);
    }
  }
}

TEST(EncryptJobTest, AnAnFileThatDoesNotReadBackIsNotWritten) {
  constexpr char kTable[] = "a,\"\",\"b,c\"\r\n,x\r\n\r\n";  // the last row all missing
  const struct {
    const char* why;
    const char* name;
    std::string bytes;
    void (*tamper)(std::string&);
  } kCases[] = {
      {"the digits of the text changed", "in.txt", "text", &ChangeEveryDigit},
      {"a line end added to the text", "in.txt", "text",
       [](std::string& bytes) { bytes += "\r\n"; }},
      {"a digit changes into a letter", "in.txt", "text",
       [](std::string& bytes) { bytes.back() = 'x'; }},
      {"the digits of the cells changed", "in.csv", kTable, &ChangeEveryDigit},
      {"an empty text written as a missing cell", "in.csv", kTable,
       [](std::string& bytes) { bytes.erase(bytes.find("\"\""), 2); }},
      {"the row of missing cells dropped", "in.csv", kTable,
       [](std::string& bytes) { bytes.erase(bytes.rfind(",,\r\n")); }},
      {"a column of missing cells added", "in.csv", kTable,
       [](std::string& bytes) {
         // Inserts a comma before each CR LF. The next search starts at at + 3, which steps past
         // the inserted comma and the CR LF just found.
         for (std::size_t at = bytes.find("\r\n"); at != std::string::npos;
              at = bytes.find("\r\n", at + 3)) {
           bytes.insert(at, ",");
         }
       }},
      {"a quote left unescaped", "in.csv", "\"say \"\"hi\"\"\"\r\n",
       [](std::string& bytes) { bytes.insert(3, "\"a\"b,"); }},
      {"the digits of a paragraph changed", "in.docx", *formats::BuildDocx({u"段落", u"", u"x"}),
       [](std::string& bytes) {
         // Reads the tampered bytes as a document, shifts each digit of the first paragraph, and
         // rebuilds the document.
         std::vector<std::u16string> paragraphs = formats::ReadDocxFromBytes(bytes).value;
         for (char16_t& c : paragraphs.front()) {
           c = c == u'9' ? u'0' : static_cast<char16_t>(c + 1);
         }
         bytes = *formats::BuildDocx(paragraphs);
       }},
      {"a paragraph dropped", "in.docx", *formats::BuildDocx({u"段落", u"", u"x"}),
       [](std::string& bytes) {
         std::vector<std::u16string> paragraphs = formats::ReadDocxFromBytes(bytes).value;
         paragraphs.erase(paragraphs.begin() + 1);
         bytes = *formats::BuildDocx(paragraphs);
       }},
      {"two cells swapped", "in.csv", "a,b\r\n",
       [](std::string& bytes) {
         // The bytes start with the 3-byte mark, so substr(3, comma - 3) is the first cell. The
         // span from comma + 1 up to the final CR LF is the second.
         const std::size_t comma = bytes.find(',');
         bytes = bytes.substr(0, 3) + bytes.substr(comma + 1, bytes.size() - comma - 3) + "," +
                 bytes.substr(3, comma - 3) + "\r\n";
       }},
  };
  for (const auto& c : kCases) {
    const TempDir dir;
    const fs::path input = WriteFile(dir, c.name, c.bytes);
    {
      // The tamper is scoped to this block, so the retry below runs with an untampered writer.
      const TamperedAnFiles tampered(c.tamper);
      EXPECT_EQ(EncryptFile(input, Params(Variant::kSingleFile)).outcome, Outcome::kOtherFailure)
          << c.why;
    }
    // The rejected an_ file must not reach disk, and neither may a ge_ copy.
    EXPECT_EQ(FileNames(dir), std::vector<std::string>{c.name}) << c.why;
    // Untampered, the same input encrypts.
    EXPECT_EQ(EncryptFile(input, Params(Variant::kSingleFile)).outcome, Outcome::kDone) << c.why;
  }
}

TEST(EncryptJobTest, AnUnchangedAnFileReadsBack) {
  // Every shape the writer must get right: quoting, empty texts, one-column rows of
  // missing cells (written as ""), ragged rows, line ends inside cells.
  const struct {
    const char* name;
    std::string bytes;
  } kCases[] = {
      {"in.txt", "\xEF\xBB\xBF\u4E00\r\n\t\r"},
      {"in.csv", "x\r\n\r\ny\r\n"},
      {"in.csv", "a\r\n\"\",\"l1\r\nl2\",12\" pipe\r\n\r\n,,,\r\n\"x\"y"},
  };
  for (const auto& c : kCases) {
    const TempDir dir;
    // The tamper changes nothing, so every output must pass the read-back check as written.
    const TamperedAnFiles tampered([](std::string&) {});
    EXPECT_EQ(EncryptFile(WriteFile(dir, c.name, c.bytes), Params(Variant::kBatch)).outcome,
              Outcome::kDone)
        << c.bytes;
  }
}

}  // namespace
}  // namespace qevra::jobs
