// jobs/text_entry_job.h
//
// The text-entry tool's one job: a typed text and a name -> the ge_ source copy and the
// an_ text file in the working folder. Short enough to run on the UI thread.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/cipher_params.h"
#include "jobs/job_result.h"

namespace qevra::jobs {

// Checks the limit (kCharacterLimit code points, the final line feed included), then
// writes the source copy (the text in the system's default encoding, or in UTF-8 with a
// byte-order mark when that encoding cannot hold it; line feeds as the platform's line
// end) and only after it the an_ file (the digits, no byte-order mark, no line end).
// kTooManyCharacters writes nothing; kOtherFailure when the text is not valid UTF-16 (a
// lone surrogate) or a write fails, with no an_ file when the source copy failed.
//
// REQUIRES: IsUsableTypedName(name), and neither `name` nor `text` missing.
[[nodiscard]] formats::Outcome EncryptTypedText(const std::filesystem::path& working_folder,
                                                std::u16string_view name, std::u16string_view text,
                                                const core::CipherParams& cipher,
                                                std::string_view run_stamp);

}  // namespace qevra::jobs
