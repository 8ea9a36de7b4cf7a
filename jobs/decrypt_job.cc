// jobs/decrypt_job.cc
//
// Decryption of one an_ file: its kind's reader, every unit decoded under this
// installation's parameters, and the fu_ file written by the kind's writer.
#include "jobs/decrypt_job.h"

#include <optional>
#include <vector>

#include "cipher/unit_codec.h"
#include "core/atomic_file.h"
#include "formats/file_kinds.h"
#include "formats/text_codecs.h"
#include "jobs/output_names.h"

namespace qevra::jobs {

using formats::Outcome;
using formats::Result;

namespace {

namespace fs = std::filesystem;

// The digit string of a text as the codec reads it: one byte per character, so that a
// character that is not an ASCII digit still takes exactly one place.
std::string DigitString(std::u16string_view text) {
  std::string digits;
  digits.reserve(text.size());
  formats::CodePointCounter characters;
  for (const char16_t c : text) {
    if (characters.Add(c)) {
      digits.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    }
  }
  return digits;
}

// The text of one digit string, or nullopt when the string is not exactly what this
// installation's encoder writes for some text: another key's file, or a damaged one.
std::optional<std::u16string> Decode(std::u16string_view text, const core::CipherParams& cipher) {
  return cipher::DecodeUnitChecked(DigitString(text), cipher.tobisu, cipher.rtnum);
}

// Writes the fu_ file for `input` under its temporary name in `out`; or the outcome that
// stops the job, with nothing left behind.
Outcome WriteFuFile(const fs::path& input, const fs::path& fu_file,
                    const formats::FileKindRow& kind, const DecryptParams& params,
                    core::AtomicFileWriter& out) {
  const Result<formats::FileUnits> units = kind.read_an_file(input, params.stop);
  if (!units.ok()) {
    return units.outcome;
  }
  std::vector<std::u16string> texts;
  texts.reserve(units.value.units.size());
  for (const formats::PlacedUnit& unit : units.value.units) {
    std::optional<std::u16string> text = Decode(unit.text, params.cipher);
    if (!text) {
      return Outcome::kWrongKey;
    }
    texts.push_back(std::move(*text));
  }
  if (!out.Open(fu_file, /*permissions_from=*/input) ||
      !kind.write(units.value, std::move(texts), formats::Output::kDecrypted,
                  [&out](std::string_view bytes) { return out.Write(bytes); })) {
    return Outcome::kOtherFailure;
  }
  return Outcome::kDone;
}

JobResult DecryptFileOrThrow(const fs::path& input, std::u16string_view base_name,
                             const DecryptParams& params) {
  const PathParts parts = SplitPath(input);
  const formats::FileKindRow* kind = formats::FindFileKind(parts.suffix);
  if (kind == nullptr) {
    return {.outcome = Outcome::kOtherFailure};
  }
  const fs::path fu_file = DecryptedName(parts, base_name, params.run_stamp);
  core::AtomicFileWriter out;
  const Outcome written = WriteFuFile(input, fu_file, *kind, params, out);
  if (written != Outcome::kDone) {
    return {.outcome = written};
  }
  if (!out.Commit(core::Durability::kClose)) {
    return {.outcome = Outcome::kOtherFailure};
  }
  return {.written = {fu_file}};
}

}  // namespace

JobResult DecryptFile(const fs::path& input, std::u16string_view base_name,
                      const DecryptParams& params) {
  try {
    return DecryptFileOrThrow(input, base_name, params);
  } catch (...) {  // out of memory, or a library that throws: a failure, never a crash
    return {.outcome = Outcome::kOtherFailure};
  }
}

}  // namespace qevra::jobs
