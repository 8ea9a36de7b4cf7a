// tests/kinds/resave_test.cc
//
// An an_ file of every kind, saved again by the program its recipient opens it with, then
// decrypted: every text comes back exactly, or the file fails with the outcome that names
// what the program did, and nothing is written.
#include <array>
#include <string>

#include <gtest/gtest.h>

#include "core/cipher_params.h"
#include "formats/file_kinds.h"
#include "formats/text_codecs.h"
#include "jobs/decrypt_job.h"
#include "jobs/encrypt_job.h"
#include "tests/support/kind_resave.h"
#include "tests/support/temp_dir.h"

namespace qevra::testing {
namespace {

namespace fs = std::filesystem;
using formats::FileKindRow;
using formats::FileKinds;
using formats::Outcome;
using testing_support::FileNames;
using testing_support::ReadFile;
using testing_support::TempDir;

// The same cipher parameters serve both the encryption and the decryption in every pass, so a
// failure can come only from what the saving program changed.
constexpr core::CipherParams kCipher = {.tobisu = 23, .rtnum = 611};
constexpr char kEncryptStamp[] = "2024-01-02_03-04-05";
// The decryption stamp differs from the encryption stamp, and the expected output name below is
// built from this one alone.
constexpr char kDecryptStamp[] = "2024-02-03_04-05-06";

// Falls back to "?" when the text cannot be converted, so a failure message still prints.
std::string Utf8(std::u16string_view text) {
  return formats::Utf16ToUtf8(text).value_or("?");
}

// The units of `path` as the encryption job reads them, for comparing a decrypted file
// with its plain file.
formats::Result<formats::FileUnits> Units(const FileKindRow& row, const fs::path& path) {
  // Both the plain file and the decrypted file are read the same way, trying UTF-8 only, so their
  // units can be compared directly.
  static constexpr std::array kOrder = {formats::Encoding::kUtf8};
  return row.read_input(path, {.text_order = kOrder, .character_limit = 1'000'000});
}

std::string Describe(const formats::FileUnits& units) {
  // Gives the size, then each unit with its place and text, e.g. "2x3: (0,0)[a] (1,2)[b]" for two
  // units.
  std::string text = std::to_string(units.rows) + "x" + std::to_string(units.columns) + ":";
  for (const formats::PlacedUnit& unit : units.units) {
    text += " (" + std::to_string(unit.row) + "," + std::to_string(unit.column) + ")[" +
            Utf8(unit.text) + "]";
  }
  return text;
}

// The parameter is an index into FileKinds(), so there is one test per row of the table.
class ResaveTest : public ::testing::TestWithParam<std::size_t> {};

TEST_P(ResaveTest, AnAnFileSavedAgainByItsRecipientsProgram) {
  const FileKindRow& row = FileKinds()[GetParam()];
  const std::string suffix = Utf8(row.suffix);
  // The lookup uses the suffix exactly as the row spells it; null means no kind file registered a
  // resave entry for this row.
  const KindResave* entry = KindRegistry<KindResave>::Instance().Find(row.suffix);
  ASSERT_NE(entry, nullptr) << "the row " << suffix << " has no entry in tests/kinds/*_resave.cc";
  ASSERT_FALSE(entry->resaves.empty()) << suffix;

  for (const Resave& resave : entry->resaves) {
    SCOPED_TRACE(suffix + ", " + resave.program);
    // Each program gets a fresh directory, so the file-list check below sees only what this pass
    // wrote.
    const TempDir dir;
    const fs::path plain = dir.path() / fs::u8path("plain" + suffix);
    ASSERT_EQ(entry->write_plain(plain), "");
    ASSERT_TRUE(fs::is_regular_file(plain));
    const jobs::JobResult encrypted = jobs::EncryptFile(
        plain, {.cipher = kCipher, .run_stamp = kEncryptStamp, .variant = jobs::Variant::kBatch});
    ASSERT_EQ(encrypted.outcome, Outcome::kDone);
    ASSERT_FALSE(encrypted.written.empty());
    // The first written path is taken as the an_ file to hand to the saving program.
    const fs::path an_file = encrypted.written.front();

    const fs::path out = dir.path() / "saved";
    fs::create_directory(out);
    // An empty string means the program ran and saved; it must write into `out` under the an_
    // file's own name, checked next.
    const std::string error = resave.save(an_file, out);
    ASSERT_EQ(error, "");
    const fs::path saved = out / an_file.filename();
    ASSERT_TRUE(fs::is_regular_file(saved));
    // The program wrote the file its own way: this is not the an_ file unchanged.
    ASSERT_NE(ReadFile(saved), ReadFile(an_file));

    const jobs::JobResult decrypted =
        jobs::DecryptFile(saved, u"plain_", {.cipher = kCipher, .run_stamp = kDecryptStamp});
    ASSERT_EQ(decrypted.outcome, resave.want) << "got " << formats::OutcomeName(decrypted.outcome)
                                              << ", want " << formats::OutcomeName(resave.want);
    // On any outcome other than kDone, the output directory must hold only the saved file, so the
    // decryption wrote nothing beside it.
    if (resave.want != Outcome::kDone) {
      EXPECT_EQ(FileNames(out), std::vector<std::string>{saved.filename().string()});
      continue;
    }
    // The name joins "fu_", the "plain_" passed to DecryptFile, the decryption stamp and the row's
    // suffix.
    const fs::path fu_file = out / fs::u8path("fu_plain_" + std::string(kDecryptStamp) + suffix);
    ASSERT_EQ(decrypted.written, std::vector<fs::path>{fu_file});
    const formats::Result<formats::FileUnits> want = Units(row, plain);
    const formats::Result<formats::FileUnits> got = Units(row, fu_file);
    ASSERT_TRUE(want.ok() && got.ok());
    // An empty plain file would make the comparison pass trivially, so at least one unit is
    // required.
    ASSERT_FALSE(want.value.units.empty());
    EXPECT_TRUE(formats::SameUnits(got.value, want.value))
        << "decrypted: " << Describe(got.value) << "\nplain:     " << Describe(want.value);
  }
}

// Test names keep only the lowercase letters and digits of each suffix, so ".xlsx" becomes "xlsx".
INSTANTIATE_TEST_SUITE_P(EveryKind, ResaveTest,
                         ::testing::Range<std::size_t>(0, FileKinds().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& kind) {
                           std::string name;
                           for (const char16_t c : FileKinds()[kind.param].suffix) {
                             if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')) {
                               name.push_back(static_cast<char>(c));
                             }
                           }
                           return name;
                         });

}  // namespace
}  // namespace qevra::testing
