// jobs/encrypt_job.cc
//
// Encryption of one file: its kind's reader with the variant's encodings, every unit
// encoded, the an_ file written under its temporary name and checked by reading that file
// back, then given its name, and the ge_ copy.
#include "jobs/encrypt_job.h"

#include <array>
#include <atomic>
#include <optional>
#include <vector>

#include "cipher/unit_codec.h"
#include "core/atomic_file.h"
#include "core/file_bytes.h"
#include "formats/file_kinds.h"
#include "jobs/output_names.h"

namespace qevra::jobs {

using formats::Outcome;
using formats::Result;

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

// The self-check: true when the an_ file written at `an_file` (its temporary name), read
// back with the kind's reader and every unit decoded as decryption decodes it, gives
// `input`'s units at their places.
bool ReadsBackAs(const fs::path& an_file, const formats::FileKindRow& kind,
                 const formats::FileUnits& input, const EncryptParams& params) {
  Result<formats::FileUnits> units = kind.read_an_file(an_file, params.stop);
  if (!units.ok() || units.value.units.size() != input.units.size()) {
    return false;
  }
  std::string digits;
  for (formats::PlacedUnit& unit : units.value.units) {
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
        cipher::DecodeUnitChecked(digits, params.cipher.tobisu, params.cipher.rtnum);
    if (!text) {
      return false;
    }
    unit.text = std::move(*text);
  }
  return formats::SameUnits(units.value, input);
}

// The tamper seam: the written file's bytes, changed, in a new temporary file in its place.
bool Tamper(void (*tamper)(std::string&), const fs::path& an_file, const fs::path& input,
            core::AtomicFileWriter& out) {
  std::optional<std::string> bytes = core::ReadFileBytes(out.temporary_path());
  if (!bytes) {
    return false;
  }
  tamper(*bytes);
  core::AtomicFileWriter changed;
  if (!changed.Open(an_file, input) || !changed.Write(*bytes)) {
    return false;
  }
  out = std::move(changed);
  return true;
}

// Writes the an_ file for `input` under its temporary name in `out`, and checks it; or
// the outcome that stops the job, with nothing left behind. `unencrypted` is set to the
// count of the input's cells that stay as they are.
Outcome WriteAnFile(const fs::path& input, const fs::path& an_file,
                    const formats::FileKindRow& kind, const EncryptParams& params,
                    std::size_t& unencrypted, core::AtomicFileWriter& out) {
  const std::span<const formats::Encoding> text_order =
      params.variant == Variant::kSingleFile
          ? std::span<const formats::Encoding>(kSingleFileTextOrder)
          : std::span<const formats::Encoding>(kBatchTextOrder);
  Result<formats::FileUnits> units = kind.read_input(
      input, {.text_order = text_order, .character_limit = kCharacterLimit, .stop = params.stop});
  if (!units.ok()) {
    return units.outcome;
  }
  unencrypted = units.value.unencrypted;
  std::size_t aacnt = 0;
  bool unit_too_long = false;
  std::vector<std::u16string> encoded;
  encoded.reserve(units.value.units.size());
  for (const formats::PlacedUnit& unit : units.value.units) {
    aacnt += formats::CountCodePoints(unit.text);
    if (aacnt > kCharacterLimit) {
      return Outcome::kTooManyCharacters;
    }
    encoded.push_back(Encode(unit.text, params.cipher));
    unit_too_long = unit_too_long ||
                    (kind.max_unit_digits != 0 && encoded.back().size() > kind.max_unit_digits);
  }
  // Over the file's limit is what the user hears first, so this waits for the whole count.
  if (unit_too_long) {
    return Outcome::kCellTooLong;
  }
  if (!out.Open(an_file, /*permissions_from=*/input) ||
      !kind.write(units.value, std::move(encoded), formats::Output::kEncrypted,
                  [&out](std::string_view bytes) { return out.Write(bytes); })) {
    return Outcome::kOtherFailure;
  }
  if (void (*const tamper)(std::string&) = an_file_tamper.load()) {
    if (!Tamper(tamper, an_file, input, out)) {
      return Outcome::kOtherFailure;
    }
  }
  if (!ReadsBackAs(out.temporary_path(), kind, units.value, params)) {
    return params.stop.stop_requested() ? Outcome::kStopped : Outcome::kOtherFailure;
  }
  return Outcome::kDone;
}

JobResult EncryptFileOrThrow(const fs::path& input, const EncryptParams& params) {
  const PathParts parts = SplitPath(input);
  const formats::FileKindRow* kind = formats::FindFileKind(parts.suffix);
  if (kind == nullptr) {
    return {.outcome = Outcome::kOtherFailure};
  }
  JobResult result;
  const fs::path an_file = EncryptedName(parts, params.run_stamp);
  core::AtomicFileWriter out;
  const Outcome written = WriteAnFile(input, an_file, *kind, params, result.unencrypted, out);
  if (written != Outcome::kDone) {
    return {.outcome = written};
  }
  if (!out.Commit(core::Durability::kClose)) {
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
