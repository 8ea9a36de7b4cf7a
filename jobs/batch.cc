// jobs/batch.cc
//
// The loops of the single-file and batch tools over the jobs, with their stop checks,
// statuses and per-file reports.
#include "jobs/batch.h"

#include <optional>
#include <utility>

#include "jobs/decrypt_job.h"
#include "jobs/encrypt_job.h"
#include "jobs/output_names.h"

namespace qevra::jobs {

using formats::Outcome;

namespace {

namespace fs = std::filesystem;

// Every chosen file starts as not run; the loop fills in those it comes to.
void StartReports(const BatchRequest& request, std::vector<FileReport>* reports) {
  // A null `reports` means the caller asked for none; Report checks the same pointer before each
  // write.
  if (reports == nullptr) {
    return;
  }
  // Cleared first so the vector holds exactly one entry per chosen path, in order, which lets
  // Report index it by the loop's `i`.
  reports->clear();
  for (const fs::path& path : request.paths) {
    reports->push_back({.path = path});
  }
}

void Report(std::vector<FileReport>* reports, std::size_t i, FileState state, JobResult job) {
  if (reports != nullptr) {
    FileReport& report = (*reports)[i];
    report.state = state;
    report.outcome = job.outcome;
    report.outputs = std::move(job.written);
    report.unencrypted = job.unencrypted;
  }
}

}  // namespace

// One stamp from the caller names both the an_ file and its ge_ copy.
JobResult EncryptSingle(const std::filesystem::path& path, const core::CipherParams& cipher,
                        const std::string& run_stamp) {
  return EncryptFile(path,
                     {.cipher = cipher, .run_stamp = run_stamp, .variant = Variant::kSingleFile});
}

BatchStatus EncryptBatch(const BatchRequest& request, const std::stop_token& stop,
                         const RunStampSource& run_stamp, std::vector<FileReport>* reports) {
  StartReports(request, reports);
  BatchStatus status = BatchStatus::kNoFailure;
  for (std::size_t i = 0; i < request.paths.size(); ++i) {
    // Checked only between files: files after the break keep their kNotRun report.
    if (stop.stop_requested()) {
      break;
    }
    const fs::path& path = request.paths[i];
    // `run_stamp()` is called once per file, so each file's outputs carry their own stamp.
    const EncryptParams params{
        .cipher = request.cipher,
        .run_stamp = run_stamp(),
        .variant = Variant::kBatch,
        .stop = stop,
    };
    JobResult job = EncryptFile(path, params);
    // Any outcome but kDone, kStopped included, marks the run; nothing sets it back to kNoFailure.
    if (job.outcome != Outcome::kDone) {
      status = BatchStatus::kSomeFailure;
    }
    Report(reports, i, FileState::kRan, std::move(job));
  }
  return status;
}

DecryptStatus DecryptBatch(const BatchRequest& request, const std::stop_token& stop,
                           const RunStampSource& run_stamp, std::vector<FileReport>* reports) {
  StartReports(request, reports);
  DecryptStatus status = DecryptStatus::kNone;
  for (std::size_t i = 0; i < request.paths.size(); ++i) {
    if (stop.stop_requested()) {
      break;
    }
    const fs::path& path = request.paths[i];
    const DecryptParams params{.cipher = request.cipher, .run_stamp = run_stamp(), .stop = stop};
    const PathParts parts = SplitPath(path);
    // Checked before any job runs: a stem with no base name gets a kNotAnFile report and no
    // output, and the loop goes on.
    const std::optional<std::u16string> base_name = BaseName(parts.stem);
    if (!base_name) {
      status = DecryptStatus::kNotAnFile;
      Report(reports, i, FileState::kNotAnFile, {.outcome = Outcome::kOtherFailure});
      continue;
    }
    JobResult job = DecryptFile(path, *base_name, params);
    const Outcome outcome = job.outcome;
    Report(reports, i, FileState::kRan, std::move(job));
    const bool alone = request.paths.size() == 1;
    // A lone file's read error returns here, ahead of the other statuses.
    if (outcome == Outcome::kReadError && alone) {
      return DecryptStatus::kReadErrorAlone;
    }
    // Each failure overwrites `status`, so the last one wins: a wrong key, then an unexpected
    // failure, gives kUnexpected; a later kDone leaves it unchanged.
    if (outcome == Outcome::kWrongKey) {
      status = alone ? DecryptStatus::kWrongKeyAlone : DecryptStatus::kWrongKey;
    } else if (outcome != Outcome::kDone) {
      status = DecryptStatus::kUnexpected;
    }
  }
  return status;
}

}  // namespace qevra::jobs
