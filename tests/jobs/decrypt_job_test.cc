// tests/jobs/decrypt_job_test.cc
//
// Decryption of each kind: the text given back, wrong keys and damaged digits refused
// with nothing written, and files that cannot be read.
#include "jobs/decrypt_job.h"

#include <functional>

#include <gtest/gtest.h>

#include "cipher/unit_codec.h"
#include "core/cipher_params.h"
#include "formats/csv_file.h"
#include "formats/docx_file.h"
#include "formats/text_file.h"
#include "jobs/encrypt_job.h"
#include "jobs/text_entry_job.h"
#include "tests/support/temp_dir.h"

namespace qevra::jobs {

using formats::Outcome;

namespace {

namespace fs = std::filesystem;
using testing_support::FileNames;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

constexpr core::CipherParams kCipher = {.tobisu = 41, .rtnum = 7};
// The encrypt stamp goes into each an_ name and the decrypt stamp into each fu_ name, so the tests
// can build output paths such as fu_t_<decrypt stamp>.txt directly.
constexpr char kEncryptStamp[] = "2024-01-02_03-04-05";
constexpr char kDecryptStamp[] = "2024-02-03_04-05-06";

// Encrypts `name` in `dir` and returns the an_ file.
fs::path Encrypt(const fs::path& dir, const std::string& name, const std::string& bytes) {
  // This uses EXPECT rather than ASSERT, so a failed encryption is recorded but the expected path
  // is still returned and the caller's later checks still run.
  const fs::path input = WriteFile(dir, name, bytes);
  EXPECT_EQ(EncryptFile(input,
                        {.cipher = kCipher, .run_stamp = kEncryptStamp, .variant = Variant::kBatch})
                .outcome,
            Outcome::kDone);
  // The expected name is an_ + stem + _ + stamp + extension, so "t.csv" gives an_t_<stamp>.csv.
  // u8path keeps a non-ASCII stem intact.
  return dir / fs::u8path("an_" + fs::path(name).stem().string() + "_" + kEncryptStamp +
                          fs::path(name).extension().string());
}

// Only the outcome is returned. Callers find the output under the fu_t_<decrypt stamp><extension>
// name.
Outcome Decrypt(const fs::path& an_file, const core::CipherParams& cipher = kCipher) {
  return DecryptFile(an_file, u"t_", {.cipher = cipher, .run_stamp = kDecryptStamp}).outcome;
}

// This is only called with well-formed literals, so the optional is dereferenced without a check.
std::string Utf8(std::u16string_view text) {
  return *formats::Utf16ToUtf8(text);
}

TEST(DecryptJobTest, GivesBackTheTextOfEveryKind) {
  const TempDir dir;
  const std::u16string text = u"一行目\n\t二行目 \U00020BB7田\n";

  const fs::path txt = Encrypt(dir, "t.txt", Utf8(u"一行目\r\n\t二行目 \U00020BB7田\n"));
  // ASSERT, because every check after it reads the fu_ file.
  ASSERT_EQ(Decrypt(txt), Outcome::kDone);
  // UTF-8 with no byte-order mark, line feeds as the platform writes them.
  EXPECT_EQ(ReadFile(dir.path() / "fu_t_2024-02-03_04-05-06.txt"),
            *formats::Utf8Bytes(formats::ToPlatformLineEnds(text), false));

  // The table covers a quoted comma, doubled quotes, a blank line, a line break inside a quoted
  // cell, and a leading-zero value that must stay text.
  const std::string csv_bytes = "名前,\"a,b\",\"say \"\"hi\"\"\"\r\n\r\n,\"line\nbreak\",007\r\n";
  const fs::path csv = Encrypt(dir, "t.csv", csv_bytes);
  ASSERT_EQ(Decrypt(csv), Outcome::kDone);
  // The plain input is parsed with the blank line read as a row of missing cells. The fu_ file is
  // parsed with kSkip, so getting 3 rows back shows the decrypted blank row was written as
  // something other than an empty line.
  const std::optional<formats::CsvTable> want = formats::ParseCsv(
      csv_bytes, formats::Encoding::kUtf8, formats::BlankLines::kRowOfMissingCells);
  const std::optional<formats::CsvTable> got =
      formats::ParseCsv(ReadFile(dir.path() / "fu_t_2024-02-03_04-05-06.csv"),
                        formats::Encoding::kUtf8, formats::BlankLines::kSkip);
  ASSERT_TRUE(want && got);
  ASSERT_EQ(got->size(), 3U);
  EXPECT_EQ((*got)[0], (*want)[0]);
  // Row 2 compares optional cells, so a missing cell that came back as an empty string would fail
  // here.
  EXPECT_EQ((*got)[2], (*want)[2]);  // the missing first cell is still missing
  EXPECT_EQ(ReadFile(dir.path() / "fu_t_2024-02-03_04-05-06.csv").substr(0, 3), "\xEF\xBB\xBF");

  // The paragraphs are an empty one, one holding a tab and a line break, and one holding an astral
  // emoji. All must come back unchanged.
  const std::vector<std::u16string> paragraphs = {u"見出し", u"", u"a\tb\nc", u"\U0001F363"};
  const fs::path docx = Encrypt(dir, "t.docx", *formats::BuildDocx(paragraphs));
  ASSERT_EQ(Decrypt(docx), Outcome::kDone);
  EXPECT_EQ(formats::ReadDocx(dir.path() / "fu_t_2024-02-03_04-05-06.docx").value, paragraphs);
}

// Quotes that a spreadsheet leaves unescaped come back exactly, and the an_ and fu_ files
// are tables that read back without them being guessed.
TEST(DecryptJobTest, GivesBackQuotesInUnquotedFields) {
  const TempDir dir;
  // The plain bytes are read leniently: a quote in an unquoted field is kept as text, and row 2's
  // quoted runs come apart as recorded in `want`.
  const std::string csv_bytes = "12\" pipe,5\r\n\"x\"y,a\"b\",\"\"\"\"\r\n";
  const fs::path csv = Encrypt(dir, "t.csv", csv_bytes);
  ASSERT_EQ(Decrypt(csv), Outcome::kDone);
  // `want` documents how the parser reads the plain bytes. The fu_ file is then checked against
  // this meaning, not against the plain bytes.
  const formats::CsvTable want = {{u"12\" pipe", u"5"}, {u"xy", u"a\"b\"", u"\""}};
  EXPECT_EQ(formats::ParseCsv(csv_bytes, formats::Encoding::kUtf8,
                              formats::BlankLines::kRowOfMissingCells),
            want);
  const std::string fu_bytes = ReadFile(dir.path() / "fu_t_2024-02-03_04-05-06.csv");
  // The fu_ file quotes each cell holding a quote and doubles the quote. Row 1 gains a trailing
  // empty field to reach the width of row 2, which is 3.
  EXPECT_EQ(fu_bytes,
            "\xEF\xBB\xBF"
            "\"12\"\" pipe\",5,\r\nxy,\"a\"\"b\"\"\",\"\"\"\"\r\n");
  // Read back, row 1's padding is a missing cell (nullopt), not an empty string.
  EXPECT_EQ(formats::ParseCsv(fu_bytes, formats::Encoding::kUtf8, formats::BlankLines::kSkip),
            (formats::CsvTable{{u"12\" pipe", u"5", std::nullopt}, {u"xy", u"a\"b\"", u"\""}}));
}

// A table's padding is written, not held: an an_ file of ragged rows decrypts to a table
// padded to its widest row.
TEST(DecryptJobTest, PadsARaggedTable) {
  const TempDir dir;
  // The rows are 1, 0 and 3 fields wide. Each is padded to 3, so "a" becomes "a,," and the blank
  // row becomes ",,".
  const fs::path csv = Encrypt(dir, "t.csv", "a\r\n\r\nb,c,d\r\n");
  ASSERT_EQ(Decrypt(csv), Outcome::kDone);
  EXPECT_EQ(ReadFile(dir.path() / "fu_t_2024-02-03_04-05-06.csv"),
            "\xEF\xBB\xBF"
            "a,,\r\n,,\r\nb,c,d\r\n");
}

TEST(DecryptJobTest, ReadsTheTextEntryToolsFilesWithNoByteOrderMark) {
  const TempDir dir;
  // This an_ file comes from the typed-text encryptor, not EncryptFile. It must decrypt to the
  // same BOM-less, platform-line-ended UTF-8 as an encrypted .txt does.
  ASSERT_EQ(EncryptTypedText(dir, u"t", u"入力された文\n", kCipher, kEncryptStamp), Outcome::kDone);
  ASSERT_EQ(Decrypt(dir.path() / "an_t_2024-01-02_03-04-05.txt"), Outcome::kDone);
  EXPECT_EQ(ReadFile(dir.path() / "fu_t_2024-02-03_04-05-06.txt"),
            *formats::Utf8Bytes(formats::ToPlatformLineEnds(u"入力された文\n"), false));
}

TEST(DecryptJobTest, DigitsThatDoNotDecodeLeaveNoDecryptedFile) {
  const TempDir dir;
  const fs::path txt = Encrypt(dir, "t.txt", "some text");
  const std::string good = ReadFile(txt);
  // This keeps the good file's length and leading mark but replaces every digit with 'x', so only
  // the reading of numbers can fail. That failure is reported as a wrong key.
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
    // Each case gets a fresh directory, so the name check below sees only what this case wrote.
    const TempDir d;
    // A fixed an_ name is used because these bytes do not come from Encrypt.
    const fs::path an_file = WriteFile(d, "an_t_2024-01-02_03-04-05.txt", c.bytes);
    EXPECT_EQ(Decrypt(an_file), c.want) << c.why;
    // Whatever the outcome, nothing may appear beside the an_ file.
    EXPECT_EQ(FileNames(d), std::vector<std::string>{"an_t_2024-01-02_03-04-05.txt"}) << c.why;
  }
}

// --- digits this key did not write ------------------------------------------------------

enum class Kind { kText, kCsv, kWord };

// One plain file per kind. `name` decides the an_ name, the fu_ extension and which branch of the
// helpers below runs.
struct KindCase {
  Kind kind;
  const char* name;
  std::string bytes;  // the plain file
};

// Every unit of these is at most 18 characters: one block each, so a rotation number 200
// apart writes the same digits.
std::vector<KindCase> Kinds() {
  // The CSV has a missing first cell and the document has an empty paragraph, so
  // ChangeFirstDigitString must pass over these to reach real digits.
  return {
      {Kind::kText, "t.txt", Utf8(u"短い本文です。\n")},
      {Kind::kCsv, "t.csv", Utf8(u"名前,年齢\r\n山田,42\r\n,\"a,b\"\r\n")},
      {Kind::kWord, "t.docx", *formats::BuildDocx({u"見出し", u"", u"本文\tです"})},
  };
}

// Replaces the first non-empty digit string of `an_file` (the text, a cell, a paragraph)
// with change(it), and writes the file back in its own kind.
void ChangeFirstDigitString(const KindCase& k, const fs::path& an_file,
                            const std::function<void(std::u16string&)>& change) {
  // Each branch changes one digit string and returns, so every other string keeps the encoder's
  // digits.
  switch (k.kind) {
    case Kind::kText: {
      // A text an_ file holds one digit string. It is written back with a byte-order mark, as the
      // encoder wrote it.
      std::u16string digits = formats::ReadAnTextFile(an_file).value;
      change(digits);
      WriteFile(an_file.parent_path(), an_file.filename().string(),
                *formats::Utf8Bytes(digits, true));
      return;
    }
    case Kind::kCsv: {
      // FormatCsv rewrites the whole table, so unchanged cells get FormatCsv's own quoting.
      formats::CsvTable table = *formats::ParseCsv(ReadFile(an_file), formats::Encoding::kUtf8,
                                                   formats::BlankLines::kSkip);
      for (formats::CsvRow& row : table) {
        for (formats::CsvCell& cell : row) {
          if (cell && !cell->empty()) {
            change(*cell);
            WriteFile(an_file.parent_path(), an_file.filename().string(),
                      *formats::FormatCsv(table));
            return;
          }
        }
      }
      // FAIL() returns from this function, so control does not fall through into the Word branch.
      FAIL() << "no digits in " << an_file;
    }
    case Kind::kWord: {
      // Empty paragraphs are skipped, since an empty text has no digits to change.
      std::vector<std::u16string> paragraphs = formats::ReadDocx(an_file).value;
      for (std::u16string& paragraph : paragraphs) {
        if (!paragraph.empty()) {
          change(paragraph);
          WriteFile(an_file.parent_path(), an_file.filename().string(),
                    *formats::BuildDocx(paragraphs));
          return;
        }
      }
      FAIL() << "no digits in " << an_file;
    }
  }
}

// What the decrypted file holds, in a form to compare with the plain file.
std::string Contents(const KindCase& k, const fs::path& file) {
  // Turns a file into a string comparable across kinds: raw bytes for text, bracketed cells for
  // tables and bracketed paragraphs for documents.
  switch (k.kind) {
    case Kind::kText:
      return ReadFile(file);
    case Kind::kCsv: {
      const std::optional<formats::CsvTable> table =
          formats::ParseCsv(ReadFile(file), formats::Encoding::kUtf8, formats::BlankLines::kSkip);
      // A marker string is returned instead of failing, so an unreadable output shows up as a
      // mismatch in the caller's EXPECT.
      if (!table) {
        return "not a table";
      }
      std::string text;
      for (const formats::CsvRow& row : *table) {
        for (const formats::CsvCell& cell : row) {
          // A row of u"山田" and a missing cell gives "[山田]-". An empty cell gives "[]", so missing
          // and empty stay distinct.
          text += cell ? "[" + Utf8(*cell) + "]" : "-";
        }
        text += "\n";
      }
      return text;
    }
    case Kind::kWord: {
      const formats::Result<std::vector<std::u16string>> paragraphs = formats::ReadDocx(file);
      if (!paragraphs.ok()) {
        return "not a document";
      }
      std::string text;
      for (const std::u16string& paragraph : paragraphs.value) {
        text += "[" + Utf8(paragraph) + "]";
      }
      return text;
    }
  }
  // Reached only when `kind` is outside the enum. It gives every path a return value.
  return {};
}

std::string WantedContents(const KindCase& k, const fs::path& dir) {
  if (k.kind == Kind::kText) {
    return *formats::Utf8Bytes(formats::ToPlatformLineEnds(*formats::Utf8ToUtf16(k.bytes)), false);
  }
  // Tables and documents compare through Contents on a copy of the plain file, so both sides go
  // through the same reader.
  return Contents(k, WriteFile(dir, std::string("plain_") + k.name, k.bytes));
}

// The digits of a file decrypt only when they are exactly what this installation's
// encoder writes; anything else is a wrong key or a damaged file, and nothing is written.
TEST(DecryptJobTest, DigitsThatThisKeyDidNotWriteAreAWrongKey) {
  // Leaves the digits exactly as written, so the outcome depends only on the key.
  const std::function<void(std::u16string&)> kUnchanged = [](std::u16string&) {};
  const struct {
    const char* why;
    const char* stamp;  // the decrypting installation's key stamp
    std::function<void(std::u16string&)> change;
    Outcome want;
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
      {"3 stray digits", "20240102100732", [](std::u16string& d) { d += u"123"; },
       Outcome::kWrongKey},
      {"199 stray digits", "20240102100732",
       [](std::u16string& d) { d += std::u16string(199, u'4'); }, Outcome::kWrongKey},
      {"a line end after the digits", "20240102100732", [](std::u16string& d) { d += u"\n"; },
       Outcome::kWrongKey},
  };
  // Checks the premise of the first case: its stamp must derive kCipher, which encrypted every an_
  // file here.
  ASSERT_EQ(core::DeriveCipherParams("20240102100732")->tobisu, kCipher.tobisu);
  ASSERT_EQ(core::DeriveCipherParams("20240102100732")->rtnum, kCipher.rtnum);
  // Every kind runs against every case, each in a fresh directory.
  for (const KindCase& k : Kinds()) {
    for (const auto& c : cases) {
      const TempDir dir;
      const fs::path an_file = Encrypt(dir, k.name, k.bytes);
      fs::remove(dir.path() / k.name);
      fs::remove(dir.path() /
                 ("ge_t_" + std::string(kEncryptStamp) + fs::path(k.name).extension().string()));
      // This also runs for kUnchanged, so every case reads the an_ file and writes it back the
      // same way before decrypting.
      ChangeFirstDigitString(k, an_file, c.change);
      // A snapshot taken after the change. Decryption must leave the an_ file byte-for-byte as it
      // is, whatever the outcome.
      const std::string an_bytes = ReadFile(an_file);
      const std::string why = std::string(k.name) + ", " + c.why;

      // The key comes from the case's stamp, not from kCipher. ASSERT stops at the first wrong
      // outcome, since the checks below depend on it.
      ASSERT_EQ(Decrypt(an_file, *core::DeriveCipherParams(c.stamp)), c.want) << why;
      const fs::path fu = dir.path() / ("fu_t_" + std::string(kDecryptStamp) +
                                        fs::path(k.name).extension().string());
      if (c.want == Outcome::kDone) {
        // A success must reproduce the plain content. That includes the stamp one block apart,
        // whose encoder writes the same digits.
        EXPECT_EQ(Contents(k, fu), WantedContents(k, dir)) << why;
      } else {
        EXPECT_EQ(FileNames(dir), std::vector<std::string>{an_file.filename().string()}) << why;
      }
      EXPECT_TRUE(ReadFile(an_file) == an_bytes) << why << ": the an_ file changed";
    }
  }
}

// An editor that adds a line end at the end of an an_ text file: CR LF or LF.
TEST(DecryptJobTest, ALineEndAddedToATextFileIsAWrongKey) {
  // A good an_ file gets each kind of line end appended, and either must be refused.
  for (const char* end : {"\n", "\r\n"}) {
    const TempDir dir;
    const fs::path txt = Encrypt(dir, "t.txt", "この文章は正しく戻らないはずです。");
    // The copy with the added line end is written under its own an_e_ name beside the untouched
    // an_ file.
    const fs::path an_file = WriteFile(dir, "an_e_2024-01-02_03-04-05.txt", ReadFile(txt) + end);
    EXPECT_EQ(Decrypt(an_file), Outcome::kWrongKey);
    EXPECT_FALSE(fs::exists(dir.path() / "fu_t_2024-02-03_04-05-06.txt"));
  }
}

// Three kinds of failure are kept apart: a malformed container or a missing file is a read error,
// while a suffix of no kind is another failure.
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
  // The content is only "1", but the .md suffix is refused before the content matters.
  EXPECT_EQ(Decrypt(WriteFile(dir, "an_t_2024-01-02_03-04-05.md", "1")), Outcome::kOtherFailure);
}

}  // namespace
}  // namespace qevra::jobs
