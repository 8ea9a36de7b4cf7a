// jobs/text_entry_job.cc
//
// The text-entry job: the source copy in the system's default encoding (UTF-8 when that
// cannot hold the text), then the an_ text file under the same stamp.
#include "jobs/text_entry_job.h"

#include <optional>

#include "cipher/unit_codec.h"
#include "core/atomic_file.h"
#include "formats/text_codecs.h"
#include "formats/text_file.h"
#include "jobs/encrypt_job.h"
#include "jobs/output_names.h"

namespace qevra::jobs {

using formats::Outcome;

namespace {

// The typed text in the system's default encoding; UTF-8 with a byte-order mark when that
// encoding cannot hold every character of it (code page 932 has no emoji and no 𠮷), so a
// text that can be typed can always be kept. Notepad reads both.
std::optional<std::string> SourceCopyBytes(std::u16string_view text) {
  std::optional<std::string> bytes = formats::EncodeText(text, formats::SystemDefaultEncoding());
  if (!bytes) {
    bytes = formats::Utf8Bytes(text, /*byte_order_mark=*/true);
  }
  return bytes;
}

Outcome EncryptTypedTextOrThrow(const std::filesystem::path& working_folder,
                                std::u16string_view name, std::u16string_view text,
                                const core::CipherParams& cipher, std::string_view run_stamp) {
  if (formats::CountCodePoints(text) > kCharacterLimit) {
    return Outcome::kTooManyCharacters;
  }
  const std::optional<std::string> copy = SourceCopyBytes(formats::ToPlatformLineEnds(text));
  if (!copy || !core::WriteFileAtomically(TextEntrySourceCopyName(working_folder, name, run_stamp),
                                          *copy, core::Durability::kClose)) {
    return Outcome::kOtherFailure;
  }
  const std::string digits = cipher::EncodeUnit(text, cipher.tobisu, cipher.rtnum);
  if (!core::WriteFileAtomically(TextEntryEncryptedName(working_folder, name, run_stamp), digits,
                                 core::Durability::kClose)) {
    return Outcome::kOtherFailure;
  }
  return Outcome::kDone;
}

}  // namespace

Outcome EncryptTypedText(const std::filesystem::path& working_folder, std::u16string_view name,
                         std::u16string_view text, const core::CipherParams& cipher,
                         std::string_view run_stamp) {
  try {
    return EncryptTypedTextOrThrow(working_folder, name, text, cipher, run_stamp);
  } catch (...) {  // out of memory: a failure, never a crash
    return Outcome::kOtherFailure;
  }
}

}  // namespace qevra::jobs
