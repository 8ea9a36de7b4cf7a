// jobs/encrypt_job.cc
#include "jobs/encrypt_job.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <optional>
#include <vector>

#include "cipher/unit_codec.h"
#include "core/atomic_file.h"
#include "formats/csv_file.h"
#include "formats/docx_file.h"
#include "formats/text_file.h"
#include "jobs/output_names.h"

namespace qevra::jobs {
namespace {

namespace fs = std::filesystem;

// UTF-8 comes first in both lists: an ordinary UTF-8 file read as code page 932 first
// would turn into other characters without any error. A code page 932 or Shift_JIS file
// is still read as such, since its non-ASCII bytes are not valid UTF-8.
constexpr std::array kSingleFileTextOrder = {formats::Encoding::kUtf8, formats::Encoding::kShiftJis,
                                             formats::Encoding::kCp932};
constexpr std::array kBatchTextOrder = {formats::Encoding::kUtf8, formats::Encoding::kCp932,
                                        formats::Encoding::kShiftJis};
constexpr std::array kCsvOrder = {formats::Encoding::kUtf8, formats::Encoding::kShiftJis,
                                  formats::Encoding::kCp932};

std::atomic<void (*)(std::string&)> an_file_tamper{nullptr};

std::string Encode(std::u16string_view unit, const core::CipherParams& cipher) {
  return cipher::EncodeUnit(unit, cipher.tobisu, cipher.rtnum);
}

// Adds `text`'s characters to `aacnt`; false once the file is over the limit.
bool Count(std::u16string_view text, std::size_t& aacnt) {
  aacnt += formats::CountCodePoints(text);
  return aacnt <= kCharacterLimit;
}

// ---------------------------------------------------------------------------
// The read-back check. Each kind has a function that reads an an_ file's bytes as the
// decryption side would and lists its units with their places; the input's units are
// listed the same way, and one comparison decides.

struct PlacedUnit {
  std::size_t row = 0;
  std::size_t column = 0;
  std::u16string text;

  bool operator==(const PlacedUnit&) const = default;
};

// A file's units in reading order and the shape they stand in (a text file is one row of
// one column; a table its rows and padded width).
struct FileUnits {
  std::size_t rows = 0;
  std::size_t columns = 0;
  std::vector<PlacedUnit> units;

  bool operator==(const FileUnits&) const = default;
};

std::optional<FileUnits> TextAnFileUnits(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF"))
    bytes.remove_prefix(3);
  const std::optional<std::u16string> digits = formats::DecodeText(bytes, formats::Encoding::kUtf8);
  if (!digits)
    return std::nullopt;
  FileUnits units{.rows = 1, .columns = 1};
  units.units.push_back({.text = formats::UnifyLineEnds(*digits)});
  return units;
}

// The units of `table` as they stand once written and read back: a row of a one-column
// table whose cell is missing is written as an empty text.
FileUnits TableUnits(const formats::CsvTable& table) {
  FileUnits units{.rows = table.size(), .columns = formats::CsvWidth(table)};
  for (std::size_t r = 0; r < table.size(); ++r) {
    const formats::CsvRow& row = table[r];
    const bool all_missing =
        std::all_of(row.begin(), row.end(), [](const formats::CsvCell& cell) { return !cell; });
    if (all_missing && units.columns == 1) {
      units.units.push_back({.row = r});
      continue;
    }
    for (std::size_t c = 0; c < row.size(); ++c) {
      if (row[c])
        units.units.push_back({.row = r, .column = c, .text = *row[c]});
    }
  }
  return units;
}

std::optional<FileUnits> CsvAnFileUnits(std::string_view bytes) {
  const std::optional<formats::CsvTable> table =
      formats::ParseCsv(bytes, formats::Encoding::kUtf8, formats::BlankLines::kSkip);
  if (!table)
    return std::nullopt;
  return TableUnits(*table);
}

using AnFileReader = std::optional<FileUnits> (*)(std::string_view bytes);

// True when `an_bytes`, read back with `read` and every unit decoded, give `input`.
bool ReadsBackAs(std::string_view an_bytes, AnFileReader read, const FileUnits& input,
                 const core::CipherParams& cipher) {
  std::optional<FileUnits> units = read(an_bytes);
  if (!units || units->rows != input.rows || units->columns != input.columns ||
      units->units.size() != input.units.size()) {
    return false;
  }
  std::string digits;
  for (PlacedUnit& unit : units->units) {
    digits.resize(unit.text.size());
    bool all_digits = true;
    for (std::size_t i = 0; i < unit.text.size(); ++i) {
      const char16_t c = unit.text[i];
      all_digits = all_digits && c >= u'0' && c <= u'9';
      digits[i] = static_cast<char>(c);
    }
    if (!all_digits)
      return false;
    // Checked as decryption checks it: the digits must be exactly what the encoder writes.
    std::optional<std::u16string> text =
        cipher::DecodeUnitChecked(digits, cipher.tobisu, cipher.rtnum);
    if (!text)
      return false;
    unit.text = std::move(*text);
  }
  return *units == input;
}

// An an_ file's bytes with what the read-back check compares them against.
struct AnFile {
  std::string bytes;
  AnFileReader read = nullptr;
  FileUnits input;
};

// ---------------------------------------------------------------------------
// Each kind returns its an_ file, or the outcome that stops the job.

Result<AnFile> EncryptText(const fs::path& input, const EncryptParams& params) {
  const std::span<const formats::Encoding> order =
      params.variant == Variant::kSingleFile
          ? std::span<const formats::Encoding>(kSingleFileTextOrder)
          : std::span<const formats::Encoding>(kBatchTextOrder);
  Result<std::u16string> text =
      formats::ReadTextForEncryption(input, order, kCharacterLimit, params.stop);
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
  AnFile an{.bytes = "\xEF\xBB\xBF" + digits, .read = &TextAnFileUnits};
  an.input = {.rows = 1, .columns = 1};
  an.input.units.push_back({.text = std::move(text.value)});
  return {.value = std::move(an)};
}

Result<AnFile> EncryptCsv(const fs::path& input, const EncryptParams& params) {
  Result<formats::CsvTable> table =
      formats::ReadCsvForEncryption(input, kCsvOrder, kCharacterLimit, params.stop);
  if (!table.ok()) {
    return {.outcome = table.outcome};
  }
  AnFile an{.read = &CsvAnFileUnits, .input = TableUnits(table.value)};
  std::size_t aacnt = 0;
  for (formats::CsvRow& row : table.value) {
    for (formats::CsvCell& cell : row) {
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
  std::optional<std::string> out = formats::FormatCsv(table.value);
  if (!out) {
    return {.outcome = Outcome::kOtherFailure};
  }
  an.bytes = std::move(*out);
  return {.value = std::move(an)};
}

// A Word an_ file's units: one row for each paragraph, read as the decryption job reads it.
std::optional<FileUnits> WordAnFileUnits(std::string_view bytes) {
  std::optional<std::vector<std::u16string>> paragraphs =
      formats::ReadDocxParagraphsFromBytes(bytes);
  if (!paragraphs)
    return std::nullopt;
  FileUnits units{.rows = paragraphs->size(), .columns = 1};
  units.units.reserve(paragraphs->size());
  for (std::size_t r = 0; r < paragraphs->size(); ++r) {
    units.units.push_back({.row = r, .text = std::move((*paragraphs)[r])});
  }
  return units;
}

Result<AnFile> EncryptWord(const fs::path& input, const EncryptParams& params) {
  const std::optional<std::vector<std::u16string>> paragraphs =
      formats::ReadDocxParagraphs(input, params.stop);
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
  std::optional<std::string> out = formats::BuildDocx(encoded);
  if (!out) {
    return {.outcome = Outcome::kOtherFailure};
  }
  AnFile an{.bytes = std::move(*out), .read = &WordAnFileUnits};
  an.input = {.rows = paragraphs->size(), .columns = 1};
  an.input.units.reserve(paragraphs->size());
  for (std::size_t r = 0; r < paragraphs->size(); ++r) {
    an.input.units.push_back({.row = r, .text = (*paragraphs)[r]});
  }
  return {.value = std::move(an)};
}

Outcome EncryptFileOrThrow(const fs::path& input, const EncryptParams& params) {
  const PathParts parts = SplitPath(input);
  Result<AnFile> an_file;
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
  AnFile& an = an_file.value;
  if (void (*const tamper)(std::string&) = an_file_tamper.load()) {
    tamper(an.bytes);
  }
  if (!ReadsBackAs(an.bytes, an.read, an.input, params.cipher)) {
    return params.stop.stop_requested() ? Outcome::kStopped : Outcome::kOtherFailure;
  }
  if (!core::WriteFileAtomically(EncryptedName(parts, params.run_stamp), an.bytes,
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

void SetAnFileTamperForTesting(void (*tamper)(std::string& bytes)) {
  an_file_tamper.store(tamper);
}

}  // namespace qevra::jobs
