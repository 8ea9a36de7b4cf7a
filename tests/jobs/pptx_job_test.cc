// tests/jobs/pptx_job_test.cc
//
// The file jobs on PowerPoint decks with the real cipher: the an_ deck checked by its own
// reading before it is written, the fu_ deck with every paragraph back, refusals that
// write nothing, and an_ decks this key did not write.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/cipher_params.h"
#include "formats/pptx_file.h"
#include "jobs/decrypt_job.h"
#include "jobs/encrypt_job.h"
#include "tests/formats/pptx_decks.h"
#include "tests/support/temp_dir.h"

namespace qevra::jobs {
namespace {

namespace fs = std::filesystem;
using namespace formats::pptx_decks;
using testing_support::FileNames;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

constexpr core::CipherParams kCipher = {.tobisu = 29, .rtnum = 311};
constexpr core::CipherParams kOtherCipher = {.tobisu = 30, .rtnum = 311};
constexpr char kStamp[] = "2024-01-02_03-04-05";
constexpr char kDecryptStamp[] = "2024-02-03_04-05-06";

JobResult Encrypt(const fs::path& input) {
  return EncryptFile(input, {.cipher = kCipher, .run_stamp = kStamp, .variant = Variant::kBatch});
}

JobResult Decrypt(const fs::path& an_file, const core::CipherParams& cipher = kCipher) {
  return DecryptFile(an_file, u"in_", {.cipher = cipher, .run_stamp = kDecryptStamp});
}

std::string Meeting() {
  return DeckBytes(
             {.slides = {{.shapes = Sp(2, P("営業会議"), "type=\"title\"") +
                                    Sp(3, P("売上 𠮷 🍣") + P("来期の計画")) + Pic(4, "rIdI"),
                          .notes = Sp(2, P("口頭で補足する"), "type=\"body\" idx=\"1\""),
                          .links = {{.id = "rIdI", .type = "image", .target = "../media/a.png"}}},
                         {.shapes = Sp(2, P("二枚目")), .hidden = true}},
              .extras = {{.name = "ppt/media/a.png", .bytes = PngBytes()}}})
      .value_or("");
}

TEST(PptxJobTest, TheAnDeckHidesEveryParagraphAndTheFuDeckGivesThemBack) {
  const TempDir dir;
  const std::string original = Meeting();
  const fs::path input = WriteFile(dir, "in.pptx", original);
  const JobResult encrypted = Encrypt(input);
  ASSERT_EQ(encrypted.outcome, formats::Outcome::kDone);
  const fs::path an_file = dir.path() / "an_in_2024-01-02_03-04-05.pptx";
  ASSERT_EQ(encrypted.written,
            (std::vector<fs::path>{an_file, dir.path() / "ge_in_2024-01-02_03-04-05.pptx"}));
  const formats::PptxRead an = formats::ReadPptx(an_file);
  ASSERT_EQ(an.status, formats::PptxStatus::kRead);
  ASSERT_EQ(an.texts.size(), 5u);
  for (const std::u16string& digits : an.texts) {
    EXPECT_EQ(digits.size() % 200, 0u);
    EXPECT_EQ(digits.find_first_not_of(u"0123456789"), std::u16string::npos);
  }

  const JobResult decrypted = Decrypt(an_file);
  ASSERT_EQ(decrypted.outcome, formats::Outcome::kDone);
  const fs::path fu_file = dir.path() / "fu_in_2024-02-03_04-05-06.pptx";
  EXPECT_EQ(decrypted.written, std::vector<fs::path>{fu_file});
  EXPECT_EQ(formats::ReadPptx(fu_file).texts,
            (std::vector<std::u16string>{u"営業会議", u"売上 𠮷 🍣", u"来期の計画",
                                         u"口頭で補足する", u"二枚目"}));
}

TEST(PptxJobTest, RefusalsWriteNothing) {
  const std::string equation =
      "<mc:AlternateContent xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/"
      "2006\"><mc:Choice xmlns:a14=\"http://schemas.microsoft.com/office/drawing/2010/main\" "
      "Requires=\"a14\">" +
      Sp(3, "<a:p><a14:m/></a:p>") + "</mc:Choice><mc:Fallback/></mc:AlternateContent>";
  const struct {
    const char* rule;
    std::string bytes;
    formats::Outcome want;
  } kCases[] = {
      {"no paragraph with text", DeckBytes({.slides = {{.shapes = Sp(2, "<a:p/>")}}}).value_or(""),
       formats::Outcome::kNoText},
      {"equations", DeckBytes({.slides = {{.shapes = Sp(2, P("式")) + equation}}}).value_or(""),
       formats::Outcome::kEquations},
      {"an OLE file", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(600, '\0'),
       formats::Outcome::kPasswordOrOldFormat},
      {"not a deck", "PK not really", formats::Outcome::kWordReadError},
      {"2001 characters over two slides",
       DeckBytes({.slides = {{.shapes = Sp(2, P(std::string(1000, 'a')))},
                             {.shapes = Sp(2, P(std::string(1001, 'b')))}}})
           .value_or(""),
       formats::Outcome::kTooManyCharacters},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.rule);
    const TempDir dir;
    const JobResult result = Encrypt(WriteFile(dir, "in.pptx", c.bytes));
    EXPECT_EQ(formats::OutcomeName(result.outcome), formats::OutcomeName(c.want));
    EXPECT_TRUE(result.written.empty());
    EXPECT_EQ(FileNames(dir), std::vector<std::string>{"in.pptx"});
  }
}

TEST(PptxJobTest, DecryptionRefusesWhatThisKeyDidNotWrite) {
  const TempDir dir;
  const fs::path an_file = dir.path() / "an_in_2024-01-02_03-04-05.pptx";
  ASSERT_EQ(Encrypt(WriteFile(dir, "in.pptx", Meeting())).outcome, formats::Outcome::kDone);
  const struct {
    const char* rule;
    std::string bytes;
    core::CipherParams cipher;
    formats::Outcome want;
  } kCases[] = {
      {"another key", ReadFile(an_file), kOtherCipher, formats::Outcome::kWrongKey},
      {"a paragraph typed into the an_ deck",
       DeckBytes({.slides = {{.shapes = Sp(2, P("typed"))}}}).value_or(""), kCipher,
       formats::Outcome::kWrongKey},
      {"not a deck", "nothing", kCipher, formats::Outcome::kReadError},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.rule);
    const TempDir other;
    const fs::path path = WriteFile(other, "an_in_2024-01-02_03-04-05.pptx", c.bytes);
    const JobResult result = Decrypt(path, c.cipher);
    EXPECT_EQ(formats::OutcomeName(result.outcome), formats::OutcomeName(c.want));
    EXPECT_TRUE(result.written.empty());
    EXPECT_EQ(FileNames(other), std::vector<std::string>{"an_in_2024-01-02_03-04-05.pptx"});
  }
}

}  // namespace
}  // namespace qevra::jobs
