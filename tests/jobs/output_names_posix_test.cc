// tests/jobs/output_names_posix_test.cc
//
// Linux file names are bytes: a name that is not valid UTF-8 gives outputs whose names
// keep its bytes.
#include <gtest/gtest.h>

#include "jobs/output_names.h"

namespace qevra::jobs {
namespace {

namespace fs = std::filesystem;

TEST(OutputNamesPosixTest, NamesThatAreNotUtf8KeepTheirBytes) {
  constexpr struct {
    const char* rule;
    const char* input;
    const char* an_file;
    const char* fu_file;  // of the an_ file
  } kCases[] = {
      {"a Shift_JIS name", "dir/\x8c\xa9\x90\xcf.txt", "dir/an_\x8c\xa9\x90\xcf_S.txt",
       "dir/fu_\x8c\xa9\x90\xcf_S.txt"},
      {"a stray byte beside UTF-8", "\xe8\xa6\x8b\xff.csv", "an_\xe8\xa6\x8b\xff_S.csv",
       "fu_\xe8\xa6\x8b\xff_S.csv"},
      {"a cut UTF-8 character", "a\xe8\xa6.docx", "an_a\xe8\xa6_S.docx", "fu_a\xe8\xa6_S.docx"},
      {"valid UTF-8 as it is", "見積.xlsx", "an_見積_S.xlsx", "fu_見積_S.xlsx"},
  };
  for (const auto& c : kCases) {
    const fs::path an_file = EncryptedName(SplitPath(c.input), "S");
    EXPECT_EQ(an_file.native(), c.an_file) << c.rule;
    // S stands for a run stamp here, so the base name is found by hand: "<stem>_".
    const PathParts parts = SplitPath(an_file);
    const std::u16string base = parts.stem.substr(3, parts.stem.size() - 4);
    EXPECT_EQ(DecryptedName(parts, base, "S").native(), c.fu_file) << c.rule;
  }
}

}  // namespace
}  // namespace qevra::jobs
