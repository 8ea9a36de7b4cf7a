// jobs/encrypt_job.cc
//
// Encryption of one file: its kind's reader with the variant's encodings, every unit
// encoded, the an_ file checked by reading it back, then written, and the ge_ copy.
#include "jobs/encrypt_job.h"

#include <array>
#include <atomic>
#include <optional>
#include <vector>

#include "cipher/unit_codec.h"
#include "core/atomic_file.h"
#include "formats/file_kinds.h"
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

std::atomic<void (*)(std::string&)> an_file_tamper{nullptr};

// The digit string of `unit` as the texts of an an_ file carry it.
std::u16string Encode(std::u16string_view unit, const core::CipherParams& cipher) {
  const std::string digits = cipher::EncodeUnit(unit, cipher.tobisu, cipher.rtnum);
  return {digits.begin(), digits.end()};
}

// The self-check: true when `an_bytes`, read back with the kind's reader and every unit
// decoded as decryption decodes it, give `input`'s units at their places.
bool ReadsBackAs(std::string_view an_bytes, const formats::FileKindRow& kind,
                 const formats::FileUnits& input, const core::CipherParams& cipher) {
  std::optional<formats::FileUnits> units = kind.read_an_bytes(an_bytes);
  if (!units || units->units.size() != input.units.size()) {
    return false;
  }
  std::string digits;
  for (formats::PlacedUnit& unit : units->units) {
    digits.resize(unit.text.size());
    bool all_digits = true;
    for (std::size_t i = 0; i < unit.text.size(); ++i) {
      const char16_t c = unit.text[i];
      all_digits = all_digits && c >= u'0' && c <= u'9';
      digits[i] = static_cast<char>(c);
    }
    if (!all_digits) {
      return false;
    }
    // Checked as decryption checks it: the digits must be exactly what the encoder writes.
    std::optional<std::u16string> text =
        cipher::DecodeUnitChecked(digits, cipher.tobisu, cipher.rtnum);
    if (!text) {
      return false;
    }
    unit.text = std::move(*text);
  }
  return formats::SameUnits(*units, input);
}

// The an_ file's bytes for `input`, or the outcome that stops the job; `unencrypted` is set
// to the count of the input's cells that stay as they are.
Result<std::string> EncryptedBytes(const fs::path& input, const formats::FileKindRow& kind,
                                   const EncryptParams& params, std::size_t& unencrypted) {
  const std::span<const formats::Encoding> text_order =
      params.variant == Variant::kSingleFile
          ? std::span<const formats::Encoding>(kSingleFileTextOrder)
          : std::span<const formats::Encoding>(kBatchTextOrder);
  const Result<formats::FileUnits> units = kind.read_input(
      input, {.text_order = text_order, .character_limit = kCharacterLimit, .stop = params.stop});
  if (!units.ok()) {
    return {.outcome = units.outcome};
  }
  unencrypted = units.value.unencrypted;
  std::size_t aacnt = 0;
  bool unit_too_long = false;
  std::vector<std::u16string> encoded;
  encoded.reserve(units.value.units.size());
  for (const formats::PlacedUnit& unit : units.value.units) {
    aacnt += formats::CountCodePoints(unit.text);
    if (aacnt > kCharacterLimit) {
      return {.outcome = Outcome::kTooManyCharacters};
    }
    encoded.push_back(Encode(unit.text, params.cipher));
    unit_too_long = unit_too_long ||
                    (kind.max_unit_digits != 0 && encoded.back().size() > kind.max_unit_digits);
  }
  // Over the file's limit is what the user hears first, so this waits for the whole count.
  if (unit_too_long) {
    return {.outcome = Outcome::kCellTooLong};
  }
  std::optional<std::string> bytes =
      kind.write(units.value, std::move(encoded), formats::Output::kEncrypted);
  if (!bytes) {
    return {.outcome = Outcome::kOtherFailure};
  }
  if (void (*const tamper)(std::string&) = an_file_tamper.load()) {
    tamper(*bytes);
  }
  if (!ReadsBackAs(*bytes, kind, units.value, params.cipher)) {
    return {.outcome = params.stop.stop_requested() ? Outcome::kStopped : Outcome::kOtherFailure};
  }
  return {.value = std::move(*bytes)};
}

JobResult EncryptFileOrThrow(const fs::path& input, const EncryptParams& params) {
  const PathParts parts = SplitPath(input);
  const formats::FileKindRow* kind = formats::FindFileKind(parts.suffix);
  if (kind == nullptr) {
    return {.outcome = Outcome::kOtherFailure};
  }
  JobResult result;
  const Result<std::string> an_bytes = EncryptedBytes(input, *kind, params, result.unencrypted);
  if (!an_bytes.ok()) {
    return {.outcome = an_bytes.outcome};
  }
  const fs::path an_file = EncryptedName(parts, params.run_stamp);
  if (!core::WriteFileAtomically(an_file, an_bytes.value, core::Durability::kClose,
                                 /*permissions_from=*/input)) {
    return {.outcome = Outcome::kOtherFailure};
  }
  result.written.push_back(an_file);
  const fs::path source_copy = SourceCopyName(parts, params.run_stamp);
  if (!core::CopyFileAtomically(input, source_copy)) {
    result.outcome = Outcome::kOtherFailure;
    return result;
  }
  result.written.push_back(source_copy);
  return result;
}

}  // namespace

JobResult EncryptFile(const fs::path& input, const EncryptParams& params) {
  try {
    return EncryptFileOrThrow(input, params);
  } catch (...) {  // out of memory, or a library that throws: a failure, never a crash
    return {.outcome = Outcome::kOtherFailure};
  }
}

void SetAnFileTamperForTesting(void (*tamper)(std::string& bytes)) {
  an_file_tamper.store(tamper);
}

}  // namespace qevra::jobs
