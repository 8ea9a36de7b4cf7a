// jobs/decrypt_job.h
//
// Decryption job: one an_ file -> its fu_ file beside it, under the cipher parameters
// of the running installation. Runs on the batch decryption tool's worker thread: it
// touches no window, reads no clock and shares nothing but the files it names.
#pragma once

#include <filesystem>
#include <stop_token>
#include <string>

#include "core/cipher_params.h"
#include "jobs/job_result.h"

namespace qevra::jobs {

struct DecryptParams {
  core::CipherParams cipher;
  std::string run_stamp;  // "%Y-%m-%d_%H-%M-%S", taken by the caller
  std::stop_token stop;   // a stop request ends a long file early, with kStopped
};

// Decodes every digit string of `input` and only then writes
// fu_<base_name><run_stamp><suffix> (then the one file in `written`), so a failed file
// leaves no decrypted file.
// Line ends at the very end of a text file are not part of its digits (an editor adds
// them when it saves).
// kReadError when the file cannot be opened (or read as a document or a table);
// kChangedBySpreadsheet when a table's cell is a number as a spreadsheet writes one
// (6.56780886990015E+199): a spreadsheet saved the file and the digits are lost;
// kWrongKey when a digit string is not exactly what this installation's encoder writes
// for its text (digits that do not decode, or that decode but do not encode back the
// same: another key, or a damaged file); kOtherFailure for an empty text file, a suffix
// that is none of the kinds, and a failed write; kStopped when `stop` was requested while
// a reader that watches it (a Word document's) was still reading.
[[nodiscard]] JobResult DecryptFile(const std::filesystem::path& input,
                                    std::u16string_view base_name, const DecryptParams& params);

}  // namespace qevra::jobs
