// jobs/batch.h
//
// The worker loops of the three file tools: the files in turn, a run stamp for each,
// the run's status, and a stop check before each file. Plain C++ on the tool's worker
// thread; the caller hands in copies and gets one status back, and from the batch loops
// also one report per chosen file if it asks for them.
#pragma once

#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "core/cipher_params.h"
#include "jobs/job_result.h"

namespace qevra::jobs {

// Most files one selection of a batch tool may hold; exactly kFileLimit is allowed.
inline constexpr std::size_t kFileLimit = 100;

struct BatchRequest {
  core::CipherParams cipher;
  std::vector<std::filesystem::path> paths;  // in the order the dialog gave them
};

enum class BatchStatus { kNoFailure, kSomeFailure };

enum class DecryptStatus {
  kNone,            // every file was decrypted
  kNotAnFile,       // the last failure: a file whose name has no base name
  kUnexpected,      // the last failure: anything else
  kReadErrorAlone,  // the only file chosen could not be read: the run ended there
  kWrongKey,        // the last failure: digits this key did not write (Outcome::kWrongKey)
  kWrongKeyAlone,   // the only file chosen holds digits this key did not write
};

// What became of one chosen file in a batch run.
enum class FileState {
  kRan,        // its job ran: `outcome` says how it went
  kNotAnFile,  // batch decryption: its name has no base name, so no job ran
  kNotRun,     // the run was stopped before it came to this file
};

struct FileReport {
  std::filesystem::path path;  // as chosen
  FileState state = FileState::kNotRun;
  formats::Outcome outcome = formats::Outcome::kStopped;  // meaningful when state is kRan
  // The files this run wrote for it: the an_ file then the ge_ copy, or the fu_ file.
  // Both of a done encryption; after a failure, only what is there because of this job
  // (an an_ file whose copy then failed).
  std::vector<std::filesystem::path> outputs;
  // Encryption: the cells left as they are (a workbook's numbers, dates and formulas).
  std::size_t unencrypted = 0;
};

// Where run stamps come from: the clock in the program, fixed text in tests.
using RunStampSource = std::function<std::string()>;

// Single-file tool: the encryption job, single-file variant, under the stamp taken when
// the dialog closed.
[[nodiscard]] JobResult EncryptSingle(const std::filesystem::path& path,
                                      const core::CipherParams& cipher,
                                      const std::string& run_stamp);

// Batch encryption: each file in turn under a fresh stamp, batch variant; a failure marks
// the run and the next file goes on. Checks `stop` before each file, so a closed window
// ends the batch once the file in hand is done. When `reports` is given, it is filled with
// one report per chosen file, in the chosen order.
[[nodiscard]] BatchStatus EncryptBatch(const BatchRequest& request, const std::stop_token& stop,
                                       const RunStampSource& run_stamp,
                                       std::vector<FileReport>* reports = nullptr);

// Batch decryption: each file in turn under a fresh stamp; a file with no base name marks
// kNotAnFile, a wrong key or damaged digits kWrongKey, any other failure kUnexpected, and
// the last failure's kind is the status. When exactly one file was chosen, a read error
// gives kReadErrorAlone and a wrong key kWrongKeyAlone. `reports` as for EncryptBatch.
[[nodiscard]] DecryptStatus DecryptBatch(const BatchRequest& request, const std::stop_token& stop,
                                         const RunStampSource& run_stamp,
                                         std::vector<FileReport>* reports = nullptr);

}  // namespace qevra::jobs
