// jobs/encrypt_job.cc
#include "jobs/encrypt_job.h"

#include <array>
#include <optional>
#include <vector>

#include "cipher/unit_codec.h"
#include "core/atomic_file.h"
#include "jobs/csv_file.h"
#include "jobs/docx_file.h"
#include "jobs/file_bytes.h"
#include "jobs/output_names.h"
#include "jobs/text_file.h"

namespace qevra::jobs {
namespace {

namespace fs = std::filesystem;

// UTF-8 comes first in both lists: an ordinary UTF-8 file read as code page 932 first
// would turn into other characters without any error. A code page 932 or Shift_JIS file
// is still read as such, since its non-ASCII bytes are not valid UTF-8.
constexpr std::array kSingleFileTextOrder = {Encoding::kUtf8, Encoding::kShiftJis,
                                             Encoding::kCp932};
constexpr std::array kBatchTextOrder = {Encoding::kUtf8, Encoding::kCp932, Encoding::kShiftJis};
constexpr std::array kCsvOrder = {Encoding::kUtf8, Encoding::kShiftJis, Encoding::kCp932};

std::string Encode(std::u16string_view unit, const core::CipherParams& cipher) {
  return cipher::EncodeUnit(unit, cipher.tobisu, cipher.rtnum);
}

// Adds `text`'s characters to `aacnt`; false once the file is over the limit.
bool Count(std::u16string_view text, std::size_t& aacnt) {
  aacnt += CountCodePoints(text);
  return aacnt <= kCharacterLimit;
}

// Each reader returns the bytes of the an_ file, or the outcome that stops the job.
Result<std::string> EncryptText(const fs::path& input, const EncryptParams& params) {
  const std::span<const Encoding> order = params.variant == Variant::kSingleFile
                                              ? std::span<const Encoding>(kSingleFileTextOrder)
                                              : std::span<const Encoding>(kBatchTextOrder);
  const Result<std::u16string> text = ReadTextForEncryption(input, order);
  if (!text.ok()) {
    return {.outcome = text.outcome};
  }
  if (text.value.empty()) {
    return {.outcome = Outcome::kEmptyText};
  }
  std::size_t aacnt = 0;
  if (!Count(text.value, aacnt)) {
    return {.outcome = Outcome::kTooManyCharacters};
  }
  const std::string digits = Encode(text.value, params.cipher);
  return {.value = "\xEF\xBB\xBF" + digits};
}

Result<std::string> EncryptCsv(const fs::path& input, const EncryptParams& params) {
  const std::optional<std::string> bytes = ReadFileBytes(input);
  std::optional<CsvTable> table;
  for (const Encoding encoding : kCsvOrder) {
    if (bytes && !table) {
      table = ParseCsv(*bytes, encoding, BlankLines::kRowOfMissingCells);
    }
  }
  if (!table) {
    return {.outcome = Outcome::kUnreadableText};
  }
  std::size_t aacnt = 0;
  for (CsvRow& row : *table) {
    for (CsvCell& cell : row) {
      if (!cell) {
        continue;
      }
      if (!Count(*cell, aacnt)) {
        return {.outcome = Outcome::kTooManyCharacters};
      }
      const std::string digits = Encode(*cell, params.cipher);
      cell = std::u16string(digits.begin(), digits.end());
    }
  }
  std::optional<std::string> out = FormatCsv(*table);
  if (!out) {
    return {.outcome = Outcome::kOtherFailure};
  }
  return {.value = std::move(*out)};
}

// True when `document`, read back as the decryption job reads it, holds one paragraph
// for each of `paragraphs`, whose digits decode to that paragraph's text: the an_ file
// is one that this program can decrypt. The digit strings hold no line ends, so BuildDocx
// writes them as they are and nothing is unified on the way back.
bool DecryptsBack(std::string_view document, const std::vector<std::u16string>& paragraphs,
                  const EncryptParams& params) {
  const std::optional<std::vector<std::u16string>> read =
      ReadDocxParagraphsFromBytes(document, params.stop);
  if (!read || read->size() != paragraphs.size()) {
    return false;
  }
  for (std::size_t i = 0; i < paragraphs.size(); ++i) {
    std::string digits;
    digits.reserve((*read)[i].size());
    for (const char16_t c : (*read)[i]) {
      digits.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    }
    const std::optional<std::u16string> text =
        cipher::DecodeUnit(digits, params.cipher.tobisu, params.cipher.rtnum);
    if (!text || *text != paragraphs[i]) {
      return false;
    }
  }
  return true;
}

Result<std::string> EncryptWord(const fs::path& input, const EncryptParams& params) {
  const std::optional<std::vector<std::u16string>> paragraphs =
      ReadDocxParagraphs(input, params.stop);
  if (!paragraphs) {
    return {.outcome = params.stop.stop_requested() ? Outcome::kStopped : Outcome::kWordReadError};
  }
  std::vector<std::u16string> encoded;
  encoded.reserve(paragraphs->size());
  std::size_t aacnt = 0;
  for (const std::u16string& paragraph : *paragraphs) {
    if (!Count(paragraph, aacnt)) {
      return {.outcome = Outcome::kTooManyCharacters};
    }
    const std::string digits = Encode(paragraph, params.cipher);
    encoded.emplace_back(digits.begin(), digits.end());
  }
  std::optional<std::string> out = BuildDocx(encoded);
  if (!out || !DecryptsBack(*out, *paragraphs, params)) {
    return {.outcome = params.stop.stop_requested() ? Outcome::kStopped : Outcome::kOtherFailure};
  }
  return {.value = std::move(*out)};
}

Outcome EncryptFileOrThrow(const fs::path& input, const EncryptParams& params) {
  const PathParts parts = SplitPath(input);
  Result<std::string> an_file;
  switch (KindOfSuffix(parts.suffix)) {
    case FileKind::kText:
      an_file = EncryptText(input, params);
      break;
    case FileKind::kCsv:
      an_file = EncryptCsv(input, params);
      break;
    case FileKind::kWord:
      an_file = EncryptWord(input, params);
      break;
    case FileKind::kOther:
      return Outcome::kOtherFailure;
  }
  if (!an_file.ok()) {
    return an_file.outcome;
  }
  if (!core::WriteFileAtomically(EncryptedName(parts, params.run_stamp), an_file.value,
                                 core::Durability::kClose, /*permissions_from=*/input)) {
    return Outcome::kOtherFailure;
  }
  if (!core::CopyFileAtomically(input, SourceCopyName(parts, params.run_stamp))) {
    return Outcome::kOtherFailure;
  }
  return Outcome::kDone;
}

}  // namespace

Outcome EncryptFile(const fs::path& input, const EncryptParams& params) {
  try {
    return EncryptFileOrThrow(input, params);
  } catch (...) {  // out of memory, or a library that throws: a failure, never a crash
    return Outcome::kOtherFailure;
  }
}

}  // namespace qevra::jobs
