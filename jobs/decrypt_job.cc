// jobs/decrypt_job.cc
#include "jobs/decrypt_job.h"

#include <optional>
#include <vector>

#include "cipher/unit_codec.h"
#include "core/atomic_file.h"
#include "formats/csv_file.h"
#include "formats/docx_file.h"
#include "formats/file_bytes.h"
#include "formats/text_file.h"
#include "jobs/output_names.h"

namespace qevra::jobs {
namespace {

namespace fs = std::filesystem;

// The digit string of a text as the codec reads it: one byte per character, so that a
// character that is not an ASCII digit still takes exactly one place.
std::string DigitString(std::u16string_view text) {
  std::string digits;
  digits.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    digits.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    const bool pair = c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                      text[i + 1] <= 0xDFFF;
    i += pair ? 1 : 0;
  }
  return digits;
}

// The text of one digit string, or nullopt when the string is not exactly what this
// installation's encoder writes for some text: another key's file, or a damaged one.
std::optional<std::u16string> Decode(std::u16string_view text, const core::CipherParams& cipher) {
  return cipher::DecodeUnitChecked(DigitString(text), cipher.tobisu, cipher.rtnum);
}

// Each reader returns the bytes of the fu_ file, or the outcome that stops the job.
Result<std::string> DecryptText(const fs::path& input, const DecryptParams& params) {
  const Result<std::u16string> digits = formats::ReadAnTextFile(input);
  if (!digits.ok()) {
    return {.outcome = digits.outcome};
  }
  if (digits.value.empty()) {
    return {.outcome = Outcome::kOtherFailure};
  }
  const std::optional<std::u16string> text = Decode(digits.value, params.cipher);
  if (!text) {
    return {.outcome = Outcome::kWrongKey};
  }
  std::optional<std::string> out = formats::Utf8Bytes(formats::ToPlatformLineEnds(*text), false);
  if (!out) {
    return {.outcome = Outcome::kOtherFailure};
  }
  return {.value = std::move(*out)};
}

Result<std::string> DecryptCsv(const fs::path& input, const DecryptParams& params) {
  const std::optional<std::string> bytes = formats::ReadFileBytes(input);
  std::optional<formats::CsvTable> table;
  if (bytes) {
    table = formats::ParseCsv(*bytes, formats::Encoding::kUtf8, formats::BlankLines::kSkip);
  }
  if (!table) {
    return {.outcome = Outcome::kReadError};
  }
  for (formats::CsvRow& row : *table) {
    for (formats::CsvCell& cell : row) {
      if (!cell) {
        continue;
      }
      std::optional<std::u16string> text = Decode(*cell, params.cipher);
      if (!text) {
        return {.outcome = Outcome::kWrongKey};
      }
      cell = std::move(*text);
    }
  }
  std::optional<std::string> out = formats::FormatCsv(*table);
  if (!out) {
    return {.outcome = Outcome::kOtherFailure};
  }
  return {.value = std::move(*out)};
}

Result<std::string> DecryptWord(const fs::path& input, const DecryptParams& params) {
  std::optional<std::vector<std::u16string>> paragraphs =
      formats::ReadDocxParagraphs(input, params.stop);
  if (!paragraphs) {
    return {.outcome = params.stop.stop_requested() ? Outcome::kStopped : Outcome::kReadError};
  }
  for (std::u16string& paragraph : *paragraphs) {
    if (params.stop.stop_requested()) {
      return {.outcome = Outcome::kStopped};
    }
    std::optional<std::u16string> text = Decode(paragraph, params.cipher);
    if (!text) {
      return {.outcome = Outcome::kWrongKey};
    }
    paragraph = std::move(*text);
  }
  std::optional<std::string> out = formats::BuildDocx(*paragraphs);
  if (!out) {
    return {.outcome = Outcome::kOtherFailure};
  }
  return {.value = std::move(*out)};
}

Outcome DecryptFileOrThrow(const fs::path& input, std::u16string_view base_name,
                           const DecryptParams& params) {
  const PathParts parts = SplitPath(input);
  Result<std::string> fu_file;
  switch (KindOfSuffix(parts.suffix)) {
    case FileKind::kText:
      fu_file = DecryptText(input, params);
      break;
    case FileKind::kCsv:
      fu_file = DecryptCsv(input, params);
      break;
    case FileKind::kWord:
      fu_file = DecryptWord(input, params);
      break;
    case FileKind::kOther:
      return Outcome::kOtherFailure;
  }
  if (!fu_file.ok()) {
    return fu_file.outcome;
  }
  if (!core::WriteFileAtomically(DecryptedName(parts, base_name, params.run_stamp), fu_file.value,
                                 core::Durability::kClose, /*permissions_from=*/input)) {
    return Outcome::kOtherFailure;
  }
  return Outcome::kDone;
}

}  // namespace

Outcome DecryptFile(const fs::path& input, std::u16string_view base_name,
                    const DecryptParams& params) {
  try {
    return DecryptFileOrThrow(input, base_name, params);
  } catch (...) {  // out of memory, or a library that throws: a failure, never a crash
    return Outcome::kOtherFailure;
  }
}

}  // namespace qevra::jobs
