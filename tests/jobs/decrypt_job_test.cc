// tests/jobs/decrypt_job_test.cc
//
// Decryption of each kind: the text given back, wrong keys and damaged digits refused
// with nothing written, and files that cannot be read.
#include "jobs/decrypt_job.h"

#include <algorithm>
#include <functional>
#include <optional>

#include <gtest/gtest.h>

#include "cipher/unit_codec.h"
#include "core/cipher_params.h"
#include "formats/csv_file.h"
#include "formats/docx_file.h"
#include "formats/file_kinds.h"
#include "formats/text_file.h"
#include "jobs/encrypt_job.h"
#include "jobs/text_entry_job.h"
#include "tests/support/kind_samples.h"
#include "tests/support/temp_dir.h"

namespace qevra::jobs {

using formats::Outcome;

namespace {

namespace fs = std::filesystem;
using qevra::testing::KindSample;
using qevra::testing::SampleOf;
using qevra::testing::SuffixOf;
using testing_support::FileNames;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

constexpr core::CipherParams kCipher = {.tobisu = 41, .rtnum = 7};
constexpr char kEncryptStamp[] = "2024-01-02_03-04-05";
constexpr char kDecryptStamp[] = "2024-02-03_04-05-06";

// Encrypts `name` in `dir` and returns the an_ file.
fs::path Encrypt(const fs::path& dir, const std::string& name, const std::string& bytes) {
  const fs::path input = WriteFile(dir, name, bytes);
  EXPECT_EQ(EncryptFile(input,
                        {.cipher = kCipher, .run_stamp = kEncryptStamp, .variant = Variant::kBatch})
                .outcome,
            Outcome::kDone);
  return dir / fs::u8path("an_" + fs::path(name).stem().string() + "_" + kEncryptStamp +
                          fs::path(name).extension().string());
}

Outcome Decrypt(const fs::path& an_file, const core::CipherParams& cipher = kCipher) {
  return DecryptFile(an_file, u"t_", {.cipher = cipher, .run_stamp = kDecryptStamp}).outcome;
}

std::string Utf8(std::u16string_view text) {
  return *formats::Utf16ToUtf8(text);
}

TEST(DecryptJobTest, GivesBackTheTextOfEveryKind) {
  const TempDir dir;
  const std::u16string text = u"一行目\n\t二行目 \U00020BB7田\n";

  const fs::path txt = Encrypt(dir, "t.txt", Utf8(u"一行目\r\n\t二行目 \U00020BB7田\n"));
  ASSERT_EQ(Decrypt(txt), Outcome::kDone);
  // UTF-8 with no byte-order mark, line feeds as the platform writes them.
  EXPECT_EQ(ReadFile(dir.path() / "fu_t_2024-02-03_04-05-06.txt"),
            *formats::Utf8Bytes(formats::ToPlatformLineEnds(text), false));

  const std::string csv_bytes = "名前,\"a,b\",\"say \"\"hi\"\"\"\r\n\r\n,\"line\nbreak\",007\r\n";
  const fs::path csv = Encrypt(dir, "t.csv", csv_bytes);
  ASSERT_EQ(Decrypt(csv), Outcome::kDone);
  const std::optional<formats::CsvTable> want = formats::ParseCsv(
      csv_bytes, formats::Encoding::kUtf8, formats::BlankLines::kRowOfMissingCells);
  const std::optional<formats::CsvTable> got =
      formats::ParseCsv(ReadFile(dir.path() / "fu_t_2024-02-03_04-05-06.csv"),
                        formats::Encoding::kUtf8, formats::BlankLines::kSkip);
  ASSERT_TRUE(want && got);
  ASSERT_EQ(got->size(), 3U);
  EXPECT_EQ((*got)[0], (*want)[0]);
  EXPECT_EQ((*got)[2], (*want)[2]);  // the missing first cell is still missing
  EXPECT_EQ(ReadFile(dir.path() / "fu_t_2024-02-03_04-05-06.csv").substr(0, 3), "\xEF\xBB\xBF");

  const std::vector<std::u16string> paragraphs = {u"見出し", u"", u"a\tb\nc", u"\U0001F363"};
  const fs::path docx = Encrypt(dir, "t.docx", *formats::BuildDocx(paragraphs));
  ASSERT_EQ(Decrypt(docx), Outcome::kDone);
  EXPECT_EQ(formats::ReadDocx(dir.path() / "fu_t_2024-02-03_04-05-06.docx").value, paragraphs);
}

// Quotes that a spreadsheet leaves unescaped come back exactly, and the an_ and fu_ files
// are tables that read back without them being guessed.
TEST(DecryptJobTest, GivesBackQuotesInUnquotedFields) {
  const TempDir dir;
  const std::string csv_bytes = "12\" pipe,5\r\n\"x\"y,a\"b\",\"\"\"\"\r\n";
  const fs::path csv = Encrypt(dir, "t.csv", csv_bytes);
  ASSERT_EQ(Decrypt(csv), Outcome::kDone);
  const formats::CsvTable want = {{u"12\" pipe", u"5"}, {u"xy", u"a\"b\"", u"\""}};
  EXPECT_EQ(formats::ParseCsv(csv_bytes, formats::Encoding::kUtf8,
                              formats::BlankLines::kRowOfMissingCells),
            want);
  const std::string fu_bytes = ReadFile(dir.path() / "fu_t_2024-02-03_04-05-06.csv");
  EXPECT_EQ(fu_bytes,
            "\xEF\xBB\xBF"
            "\"12\"\" pipe\",5,\r\nxy,\"a\"\"b\"\"\",\"\"\"\"\r\n");
  EXPECT_EQ(formats::ParseCsv(fu_bytes, formats::Encoding::kUtf8, formats::BlankLines::kSkip),
            (formats::CsvTable{{u"12\" pipe", u"5", std::nullopt}, {u"xy", u"a\"b\"", u"\""}}));
}

// A table's padding is written, not held: an an_ file of ragged rows decrypts to a table
// padded to its widest row.
TEST(DecryptJobTest, PadsARaggedTable) {
  const TempDir dir;
  const fs::path csv = Encrypt(dir, "t.csv", "a\r\n\r\nb,c,d\r\n");
  ASSERT_EQ(Decrypt(csv), Outcome::kDone);
  EXPECT_EQ(ReadFile(dir.path() / "fu_t_2024-02-03_04-05-06.csv"),
            "\xEF\xBB\xBF"
            "a,,\r\n,,\r\nb,c,d\r\n");
}

TEST(DecryptJobTest, ReadsTheTextEntryToolsFilesWithNoByteOrderMark) {
  const TempDir dir;
  ASSERT_EQ(EncryptTypedText(dir, u"t", u"入力された文\n", kCipher, kEncryptStamp), Outcome::kDone);
  ASSERT_EQ(Decrypt(dir.path() / "an_t_2024-01-02_03-04-05.txt"), Outcome::kDone);
  EXPECT_EQ(ReadFile(dir.path() / "fu_t_2024-02-03_04-05-06.txt"),
            *formats::Utf8Bytes(formats::ToPlatformLineEnds(u"入力された文\n"), false));
}

TEST(DecryptJobTest, DigitsThatDoNotDecodeLeaveNoDecryptedFile) {
  const TempDir dir;
  const fs::path txt = Encrypt(dir, "t.txt", "some text");
  const std::string good = ReadFile(txt);
  const std::string letters = "\xEF\xBB\xBF" + std::string(good.size() - 3, 'x');
  const struct {
    const char* why;
    std::string bytes;
    Outcome want;
  } cases[] = {
      {"a file of zero length", "", Outcome::kOtherFailure},
      {"only a byte-order mark", "\xEF\xBB\xBF", Outcome::kOtherFailure},
      {"a letter where a number is read", letters, Outcome::kWrongKey},
      {"not UTF-8", "\x81\x81", Outcome::kOtherFailure},
      // A block "99000…" rotated right by rtnum 7 and reversed.
      {"a header of 85 or more",
       "\xEF\xBB\xBF" + std::string(191, '0') + "99" + std::string(7, '0'), Outcome::kWrongKey},
      {"1 to 199 digits, no whole block", "\xEF\xBB\xBF" + std::string(199, '5'),
       Outcome::kWrongKey},
      {"one digit", "7", Outcome::kWrongKey},
  };
  for (const auto& c : cases) {
    const TempDir d;
    const fs::path an_file = WriteFile(d, "an_t_2024-01-02_03-04-05.txt", c.bytes);
    EXPECT_EQ(Decrypt(an_file), c.want) << c.why;
    EXPECT_EQ(FileNames(d), std::vector<std::string>{"an_t_2024-01-02_03-04-05.txt"}) << c.why;
  }
}

// --- digits this key did not write ------------------------------------------------------

// The texts of `file`, a file of `row`, as the encryption job reads it.
std::optional<std::vector<std::u16string>> InputTexts(const formats::FileKindRow& row,
                                                      const fs::path& file) {
  constexpr formats::Encoding kOrder[] = {formats::Encoding::kUtf8};
  const formats::Result<formats::FileUnits> read =
      row.read_input(file, {.text_order = kOrder, .character_limit = kCharacterLimit});
  if (!read.ok()) {
    return std::nullopt;
  }
  std::vector<std::u16string> texts;
  for (const formats::PlacedUnit& unit : read.value.units) {
    texts.push_back(unit.text);
  }
  return texts;
}

// Replaces the first non-empty digit string of `an_file`, a file of `row`, with
// change(it), and writes the file back in its own kind.
void ChangeFirstDigitString(const formats::FileKindRow& row, const fs::path& an_file,
                            const std::function<void(std::u16string&)>& change) {
  formats::Result<formats::FileUnits> read = row.read_an_file(an_file, {});
  ASSERT_TRUE(read.ok()) << an_file;
  std::vector<std::u16string> texts;
  for (const formats::PlacedUnit& unit : read.value.units) {
    texts.push_back(unit.text);
  }
  const auto first = std::find_if(texts.begin(), texts.end(),
                                  [](const std::u16string& text) { return !text.empty(); });
  ASSERT_NE(first, texts.end()) << "no digits in " << an_file;
  change(*first);
  const std::optional<std::string> bytes =
      testing::WrittenBy(row, read.value, std::move(texts), formats::Output::kEncrypted);
  ASSERT_TRUE(bytes) << an_file;
  WriteFile(an_file.parent_path(), an_file.filename().string(), *bytes);
}

// Every kind's sample comes back with its texts in their places.
TEST(DecryptJobTest, GivesBackTheSampleOfEveryKind) {
  for (const formats::FileKindRow& row : formats::FileKinds()) {
    const KindSample* sample = SampleOf(row);
    if (sample == nullptr) {
      continue;
    }
    const std::string suffix = SuffixOf(row);
    const TempDir dir;
    const fs::path an_file = Encrypt(dir, "t" + suffix, sample->bytes);
    ASSERT_EQ(OutcomeName(Decrypt(an_file)), OutcomeName(Outcome::kDone)) << suffix;
    EXPECT_EQ(InputTexts(row, dir.path() / ("fu_t_" + std::string(kDecryptStamp) + suffix)),
              sample->texts)
        << suffix;
  }
}

// The digits of a file decrypt only when they are exactly what this installation's
// encoder writes; anything else is a wrong key or a damaged file, and nothing is written.
TEST(DecryptJobTest, DigitsThatThisKeyDidNotWriteAreAWrongKey) {
  const std::function<void(std::u16string&)> kUnchanged = [](std::u16string&) {};
  const struct {
    const char* why;
    const char* stamp;  // the decrypting installation's key stamp
    std::function<void(std::u16string&)> change;
    Outcome want;
    std::optional<Outcome> text_file_want = std::nullopt;  // when a text file differs
  } cases[] = {
      {"the key that encrypted", "20240102100732", kUnchanged, Outcome::kDone},
      {"neighbouring skip width above", "20240102100733", kUnchanged, Outcome::kWrongKey},
      {"neighbouring skip width below", "20240102100731", kUnchanged, Outcome::kWrongKey},
      {"neighbouring rotation number", "20240102100832", kUnchanged, Outcome::kWrongKey},
      // 207 mod 200 == 7 mod 200: this key's encoder writes these very digits.
      {"a rotation number one block apart", "20240102120732", kUnchanged, Outcome::kDone},
      {"another installation altogether", "20251231235959", kUnchanged, Outcome::kWrongKey},
      {"a changed digit", "20240102100732",
       [](std::u16string& d) { d[0] = d[0] == u'9' ? u'0' : static_cast<char16_t>(d[0] + 1); },
       Outcome::kWrongKey},
      // U+FF30 is 0xFF30: kept to its low byte it would read as the "0" it replaced.
      {"a 0 replaced by the wide letter P", "20240102100732",
       [](std::u16string& d) { d.at(d.find(u'0')) = u'\uFF30'; }, Outcome::kWrongKey},
      {"3 stray digits", "20240102100732", [](std::u16string& d) { d += u"123"; },
       Outcome::kWrongKey},
      {"199 stray digits", "20240102100732",
       [](std::u16string& d) { d += std::u16string(199, u'4'); }, Outcome::kWrongKey},
      // An editor's final line end is not part of a text file's digits; inside a cell or a
      // paragraph it is a changed digit string.
      {"a line end after the digits", "20240102100732", [](std::u16string& d) { d += u"\n"; },
       Outcome::kWrongKey, Outcome::kDone},
      {"a line end before the digits", "20240102100732",
       [](std::u16string& d) { d.insert(0, u"\n"); }, Outcome::kWrongKey},
      {"a space after the digits", "20240102100732", [](std::u16string& d) { d += u" "; },
       Outcome::kWrongKey},
      {"a line end, then a space", "20240102100732", [](std::u16string& d) { d += u"\n "; },
       Outcome::kWrongKey},
      {"a digit lost before a final line end", "20240102100732",
       [](std::u16string& d) { d.back() = u'\n'; }, Outcome::kWrongKey},
  };
  ASSERT_EQ(core::DeriveCipherParams("20240102100732")->tobisu, kCipher.tobisu);
  ASSERT_EQ(core::DeriveCipherParams("20240102100732")->rtnum, kCipher.rtnum);
  for (const formats::FileKindRow& row : formats::FileKinds()) {
    const KindSample* sample = SampleOf(row);
    if (sample == nullptr) {
      continue;
    }
    const std::string suffix = SuffixOf(row);
    for (const std::u16string& text : sample->texts) {
      ASSERT_LE(text.size(), 18u) << suffix << ": a sample's units are one block each";
    }
    for (const auto& c : cases) {
      const TempDir dir;
      const fs::path an_file = Encrypt(dir, "t" + suffix, sample->bytes);
      fs::remove(dir.path() / ("t" + suffix));
      fs::remove(dir.path() / ("ge_t_" + std::string(kEncryptStamp) + suffix));
      const std::string why = suffix + ", " + c.why;
      ChangeFirstDigitString(row, an_file, c.change);
      if (::testing::Test::HasFatalFailure()) {
        return;
      }
      const std::string an_bytes = ReadFile(an_file);

      const Outcome want = sample->digits_end_the_file ? c.text_file_want.value_or(c.want) : c.want;
      ASSERT_EQ(OutcomeName(Decrypt(an_file, *core::DeriveCipherParams(c.stamp))),
                OutcomeName(want))
          << why;
      const fs::path fu = dir.path() / ("fu_t_" + std::string(kDecryptStamp) + suffix);
      if (want == Outcome::kDone) {
        EXPECT_EQ(InputTexts(row, fu), sample->texts) << why;
      } else {
        EXPECT_EQ(FileNames(dir), std::vector<std::string>{an_file.filename().string()}) << why;
      }
      EXPECT_TRUE(ReadFile(an_file) == an_bytes) << why << ": the an_ file changed";
    }
  }
}

// Editors add their line end when they save: LF (gedit, vim, nano), CR LF (Notepad),
// sometimes more than one. Any run of them after the digits of an an_ text file, with its
// byte-order mark or without (the text-entry tool's), is dropped before decoding.
TEST(DecryptJobTest, LineEndsAfterTheDigitsOfATextFileAreNotPartOfThem) {
  const std::u16string text = u"改行で終わる文章です。\n二行目";
  constexpr struct {
    const char* why;
    const char* end;
  } kEnds[] = {
      {"LF", "\n"},
      {"CR LF", "\r\n"},
      {"a lone CR", "\r"},
      {"two LFs", "\n\n"},
      {"CR LF three times", "\r\n\r\n\r\n"},
      {"LF then CR LF", "\n\r\n"},
  };
  for (const auto& e : kEnds) {
    for (const bool typed : {false, true}) {
      const TempDir dir;
      fs::path an_file;
      if (typed) {
        ASSERT_EQ(EncryptTypedText(dir, u"t", text, kCipher, kEncryptStamp), Outcome::kDone);
        an_file = dir.path() / "an_t_2024-01-02_03-04-05.txt";
      } else {
        an_file = Encrypt(dir, "t.txt", Utf8(text));
        fs::remove(dir.path() / "t.txt");
      }
      const std::string why = std::string(e.why) + (typed ? ", typed text" : ", text file");
      ASSERT_EQ(ReadFile(an_file).starts_with("\xEF\xBB\xBF"), !typed) << why;
      WriteFile(dir, an_file.filename().string(), ReadFile(an_file) + e.end);

      ASSERT_EQ(Decrypt(an_file), Outcome::kDone) << why;
      EXPECT_EQ(ReadFile(dir.path() / "fu_t_2024-02-03_04-05-06.txt"),
                *formats::Utf8Bytes(formats::ToPlatformLineEnds(text), false))
          << why;
    }
  }
}

// Only line ends at the very end are dropped: the digits before them are decoded and
// checked as they stand, and a file that is nothing but line ends is empty.
TEST(DecryptJobTest, AnythingElseAroundTheDigitsOfATextFileStillFails) {
  const TempDir source;
  const std::string good = ReadFile(Encrypt(source, "t.txt", "元の文章"));
  const std::string digits = good.substr(3);
  const struct {
    const char* why;
    std::string bytes;
    Outcome want;
  } cases[] = {
      {"a line end before the digits", "\xEF\xBB\xBF\n" + digits, Outcome::kWrongKey},
      {"a line end inside the digits",
       "\xEF\xBB\xBF" + digits.substr(0, 100) + "\r\n" + digits.substr(100), Outcome::kWrongKey},
      {"a space after the final line end", good + "\n ", Outcome::kWrongKey},
      {"a tab before the final line end", good + "\t\n", Outcome::kWrongKey},
      {"a digit added before the final line end", good + "7\r\n", Outcome::kWrongKey},
      {"a digit lost before the final line end", good.substr(0, good.size() - 1) + "\n",
       Outcome::kWrongKey},
      {"a byte-order mark and a line end", "\xEF\xBB\xBF\r\n", Outcome::kOtherFailure},
      {"only line ends", "\n\n", Outcome::kOtherFailure},
  };
  for (const auto& c : cases) {
    const TempDir dir;
    const fs::path an_file = WriteFile(dir, "an_t_2024-01-02_03-04-05.txt", c.bytes);
    EXPECT_EQ(Decrypt(an_file), c.want) << c.why;
    EXPECT_EQ(FileNames(dir), std::vector<std::string>{"an_t_2024-01-02_03-04-05.txt"}) << c.why;
  }
}

// A spreadsheet that opens an an_ table with its default import and saves it writes its
// digit strings back as numbers. The text is gone, and the user hears why rather than
// that the key is wrong; nothing is written.
TEST(DecryptJobTest, DigitsThatASpreadsheetTurnedIntoNumbersAreNamedAsSuch) {
  constexpr struct {
    const char* why;
    const char16_t* cell;
    Outcome want;
  } kCases[] = {
      {"an exponent", u"6.56780886990015E+199", Outcome::kChangedBySpreadsheet},
      {"a lower-case exponent", u"6.56780886990015e+199", Outcome::kChangedBySpreadsheet},
      {"an exponent without a point", u"7E+199", Outcome::kChangedBySpreadsheet},
      {"a negative exponent", u"1.5E-05", Outcome::kChangedBySpreadsheet},
      {"a decimal point", u"65678088.5", Outcome::kChangedBySpreadsheet},
      {"a minus sign", u"-656780886990015", Outcome::kChangedBySpreadsheet},
      {"digit grouping", u"656,780,886,990,015", Outcome::kChangedBySpreadsheet},
      {"grouping, a point and a sign", u"-1,234.50", Outcome::kChangedBySpreadsheet},
      // Not numbers with a spreadsheet's marks: changed digit strings, as any other.
      {"a shorter run of digits", u"656780886990015000000", Outcome::kWrongKey},
      {"letters", u"abc", Outcome::kWrongKey},
      {"two points", u"1.2.3", Outcome::kWrongKey},
      {"groups of other sizes", u"12,3456", Outcome::kWrongKey},
      {"an exponent without digits", u"6.5E+", Outcome::kWrongKey},
      {"an exponent alone", u"E+199", Outcome::kWrongKey},
      {"a sign alone", u"-", Outcome::kWrongKey},
      {"a number and a word", u"1.5 kg", Outcome::kWrongKey},
  };
  const TempDir source;
  const std::string plain = Utf8(u"名前,年齢\r\n山田,四十二\r\n");
  const formats::CsvTable an_table =
      *formats::ParseCsv(ReadFile(Encrypt(source, "t.csv", plain)), formats::Encoding::kUtf8,
                         formats::BlankLines::kSkip);
  ASSERT_EQ(an_table.size(), 2U);
  for (const auto& c : kCases) {
    // The first cell keeps its digits, as when the byte-order mark made it text.
    formats::CsvTable table = an_table;
    table[1][1] = c.cell;
    const TempDir dir;
    const fs::path an_file =
        WriteFile(dir, "an_t_2024-01-02_03-04-05.csv", *formats::FormatCsv(table));
    EXPECT_EQ(Decrypt(an_file), c.want) << c.why;
    EXPECT_EQ(FileNames(dir), std::vector<std::string>{"an_t_2024-01-02_03-04-05.csv"}) << c.why;
  }
}

TEST(DecryptJobTest, ReportsAFileThatCannotBeReadAsAReadError) {
  const struct {
    const char* why;
    const char* name;
    std::string bytes;
  } cases[] = {
      {"a .docx that is not a zip", "an_t_2024-01-02_03-04-05.docx", "PK but not really"},
      {"a CSV with an unterminated quote", "an_t_2024-01-02_03-04-05.csv", "\"123"},
      {"a CSV that is not UTF-8", "an_t_2024-01-02_03-04-05.csv", "\x81\x81"},
  };
  for (const auto& c : cases) {
    const TempDir dir;
    const fs::path an_file = WriteFile(dir, c.name, c.bytes);
    EXPECT_EQ(Decrypt(an_file), Outcome::kReadError) << c.why;
    EXPECT_EQ(FileNames(dir), std::vector<std::string>{c.name}) << c.why;
  }
  const TempDir dir;
  EXPECT_EQ(Decrypt(dir.path() / "an_t_2024-01-02_03-04-05.txt"), Outcome::kReadError);
  EXPECT_EQ(Decrypt(WriteFile(dir, "an_t_2024-01-02_03-04-05.md", "1")), Outcome::kOtherFailure);
}

}  // namespace
}  // namespace qevra::jobs
