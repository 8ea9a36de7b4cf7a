// jobs/encrypt_job.h
//
// Encryption job: one input file -> its an_ file and its ge_ source copy, both beside
// the input. Runs on a tool's worker thread: it touches no window, reads no clock and
// shares nothing with other threads but the files it names.
#pragma once

#include <filesystem>
#include <stop_token>
#include <string>

#include "core/cipher_params.h"
#include "jobs/job_result.h"

namespace qevra::jobs {

// Characters (code points) one file may hold; exactly kCharacterLimit is allowed.
inline constexpr std::size_t kCharacterLimit = 2000;

// The single-file and batch tools differ in the order .txt encodings are tried;
// everything else is shared.
enum class Variant { kSingleFile, kBatch };

// Everything the job needs besides the input path; the caller builds it on the UI
// thread and hands the worker a copy.
struct EncryptParams {
  core::CipherParams cipher;
  std::string run_stamp;  // "%Y-%m-%d_%H-%M-%S", taken by the caller
  Variant variant = Variant::kSingleFile;
  std::stop_token stop;  // a stop request ends a long file early, with kStopped
};

// Reads `input`, writes an_<stem>_<run_stamp><suffix>, then the byte copy
// ge_<stem>_<run_stamp><suffix>, and says how it went and what it wrote. The kind comes
// from the suffix (a row of formats/file_kinds.h, in any letter case; the outputs keep the
// suffix as it was); any other suffix is kOtherFailure. A read or limit failure leaves no
// file behind; a copy that fails after the an_ file was written leaves the an_ file (the
// one file in `written`) and returns kOtherFailure.
//
// Before the an_ file is written, its bytes are read back with the reader of their kind
// and every unit decoded: the job writes only when that gives back each unit of the input
// at its place (for a table: row and column, and the table's shape), and otherwise fails
// with kOtherFailure, writing nothing.
[[nodiscard]] JobResult EncryptFile(const std::filesystem::path& input,
                                    const EncryptParams& params);

// Tests only: `tamper` (null for none) is called on the bytes of every an_ file just before
// they are read back, as a writer fault would change them. Not for use while jobs run.
void SetAnFileTamperForTesting(void (*tamper)(std::string& bytes));

}  // namespace qevra::jobs
