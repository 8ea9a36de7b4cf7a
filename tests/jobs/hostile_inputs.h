// tests/jobs/hostile_inputs.h
//
// The hostile inputs shared by hostile_input_test.cc and hostile_input_posix_test.cc: the
// jobs with one fixed key and stamp, and packages built with the test support's zip builder.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/atomic_file.h"
#include "formats/docx_file.h"
#include "jobs/decrypt_job.h"
#include "jobs/encrypt_job.h"
#include "tests/support/kind_samples.h"
#include "tests/support/sanitized.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zip_builder.h"

// Not in an unnamed namespace: each test file uses some of these only.
namespace qevra::jobs::hostile {

namespace fs = std::filesystem;
using qevra::testing::KindSample;
using qevra::testing::SampleOf;
using qevra::testing::SuffixOf;
using testing_support::FileNames;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

constexpr core::CipherParams kCipher = {.tobisu = 23, .rtnum = 417};
constexpr char kStamp[] = "2024-01-02_03-04-05";
// Inputs are named "in" + suffix; an_ files "an_in_" + stamp + suffix, base name "in_".
constexpr char kAnStem[] = "an_in_2024-01-02_03-04-05";
constexpr char16_t kBaseName[] = u"in_";

inline formats::Outcome Encrypt(const fs::path& input, Variant variant = Variant::kSingleFile) {
  return EncryptFile(input, {.cipher = kCipher, .run_stamp = kStamp, .variant = variant}).outcome;
}

inline formats::Outcome Decrypt(const fs::path& an_file) {
  return DecryptFile(an_file, kBaseName, {.cipher = kCipher, .run_stamp = kStamp}).outcome;
}

// ---------------------------------------------------------------------------
// Packages: a real document from BuildDocx with one part replaced or added.

// The content of a part: `frame` with its one "@" standing for `repeat` copies of
// `byte` (of `piece`, when that is given), produced as the zip builder writes it, so a
// part of hundreds of megabytes never exists.
struct LazyPart {
  std::string frame;
  char byte = 'a';
  std::uint64_t repeat = 0;
  std::string piece;

  std::uint64_t Size() const {
    return frame.size() - 1 + repeat * (piece.empty() ? 1 : piece.size());
  }

  // The out.size() bytes from `offset` on.
  void Fill(std::uint64_t offset, std::span<char> out) const {
    const std::uint64_t at = frame.find('@');
    const std::uint64_t length = Size() - (frame.size() - 1);
    const std::uint64_t count = out.size();
    for (std::uint64_t i = 0; i < count;) {
      const std::uint64_t position = offset + i;
      if (position < at) {
        out[i++] = frame[position];
      } else if (position < at + length && !piece.empty()) {
        out[i++] = piece[(position - at) % piece.size()];
      } else if (position < at + length) {
        const std::uint64_t run = std::min(count - i, at + length - position);
        std::memset(out.data() + i, byte, run);
        i += run;
      } else {
        out[i++] = frame[position - length + 1];
      }
    }
  }
};

// `docx` with part `name` replaced (or added) by `part`, deflated unless `stored`.
inline std::string WithPart(const std::string& docx, const char* name, LazyPart part,
                            bool stored = false) {
  const std::uint64_t size = part.Size();
  const std::optional<std::string> bytes = testing_support::ZipWithEntries(
      docx, {{.name = name,
              .method = stored ? testing_support::ZipMethod::kStored
                               : testing_support::ZipMethod::kDeflated,
              .size = size,
              .fill = [part = std::move(part)](std::uint64_t offset, std::span<char> out) {
                part.Fill(offset, out);
              }}});
  EXPECT_TRUE(bytes) << "the test's own package";
  return bytes.value_or("");
}

inline std::string MainPartFrame(std::string_view doctype, std::string_view text) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>" + std::string(doctype) +
         "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
         "<w:body><w:p><w:r><w:t>" +
         std::string(text) + "</w:t></w:r></w:p></w:body></w:document>";
}

inline std::string SmallDocx() {
  return *formats::BuildDocx({u"一つ目の段落", u"", u"three"});
}

inline std::string WithMainPart(std::string xml) {
  return WithPart(SmallDocx(), "word/document.xml", {.frame = xml + "@"});
}

constexpr char kWordNamespace[] = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

// A well-formed main part of about 200 MB, nearly all spaces between two paragraphs,
// deflated to a few hundred kilobytes. Built once: deflating it takes a moment. The spaces
// are no text, so nothing but the inflate cap ends the read (letters would pass the
// character limit first, as the part is parsed while it is inflated).
inline const std::string& ZipBomb() {
  static const std::string bomb =
      WithPart(SmallDocx(), "word/document.xml",
               {.frame = std::string("<w:document xmlns:w=\"") + kWordNamespace +
                         "\"><w:body><w:p/>@" + "<w:p/></w:body></w:document>",
                .byte = ' ',
                .repeat = 200 << 20});
  return bomb;
}

// 63 MiB of empty paragraphs in their shortest form, the main namespace as the default:
// over a thousand times as many as a document may hold, packed into about 64 KB.
inline std::string ManyEmptyParagraphs() {
  return WithPart(SmallDocx(), "word/document.xml",
                  {.frame = std::string("<document xmlns=\"") + kWordNamespace +
                            "\"><body>@</body>" + "</document>",
                   .repeat = (63 << 20) / 4,
                   .piece = "<p/>"});
}

// A main part of one paragraph and, before it, a token of `length` letters: its shape is
// `frame`, whose "@" stands for the letters.
inline std::string WithLongToken(std::string_view frame, std::uint64_t length) {
  return WithPart(SmallDocx(), "word/document.xml",
                  {.frame = std::string(frame), .repeat = length});
}

inline std::string BillionLaughs() {
  std::string doctype = "<!DOCTYPE w:document [<!ENTITY l0 \"lol\">";
  for (int i = 1; i <= 9; ++i) {
    doctype += "<!ENTITY l" + std::to_string(i) + " \"";
    for (int j = 0; j < 10; ++j) {
      doctype += "&l" + std::to_string(i - 1) + ";";
    }
    doctype += "\">";
  }
  doctype += "]>";
  return WithMainPart(MainPartFrame(doctype, "&l9;"));
}

// ---------------------------------------------------------------------------
// Every kind in both directions.

// One case of ForEachKindBothWays: the kind's row and sample, the direction, and the
// input's path in a fresh folder ("in" + suffix to encrypt, the an_ name to decrypt; not
// made yet), with a label for failures.
struct KindWay {
  const formats::FileKindRow& row;
  const KindSample& sample;
  bool encrypt;
  const TempDir& dir;
  fs::path input;
  std::string why;  // ".xlsx encrypted"

  // Makes the input a file of `bytes`.
  const fs::path& Write(const std::string& bytes) const {
    WriteFile(dir, input.filename().string(), bytes);
    return input;
  }
};

// Runs `check(way)` for every kind with a sample, encrypting and then decrypting, each in
// a folder of its own.
template <typename Check>
void ForEachKindBothWays(Check&& check) {
  for (const formats::FileKindRow& row : formats::FileKinds()) {
    const KindSample* sample = SampleOf(row);
    if (sample == nullptr)
      continue;
    for (const bool encrypt : {true, false}) {
      const TempDir dir;
      check(KindWay{.row = row,
                    .sample = *sample,
                    .encrypt = encrypt,
                    .dir = dir,
                    .input = dir.path() / ((encrypt ? "in" : kAnStem) + SuffixOf(row)),
                    .why = SuffixOf(row) + (encrypt ? " encrypted" : " decrypted")});
    }
  }
}

// ---------------------------------------------------------------------------
// What a failed job must leave: the input alone, byte for byte as it was.

inline void ExpectOnlyTheInput(const fs::path& input, const std::string& bytes,
                               const std::string& why) {
  EXPECT_EQ(FileNames(input.parent_path()), std::vector<std::string>{input.filename().string()})
      << why;
  EXPECT_TRUE(ReadFile(input) == bytes) << why << ": the input changed";
}

}  // namespace qevra::jobs::hostile
