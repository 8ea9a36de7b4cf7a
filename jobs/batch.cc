// jobs/batch.cc
#include "jobs/batch.h"

#include <optional>
#include <system_error>
#include <utility>

#include "jobs/decrypt_job.h"
#include "jobs/encrypt_job.h"
#include "jobs/output_names.h"

namespace qevra::jobs {
namespace {

namespace fs = std::filesystem;

// The files a job may write, and what was at their names before it ran, so that a file
// left over from an earlier run under the same stamp is not taken for this job's.
class Outputs {
 public:
  explicit Outputs(std::vector<fs::path> names) : names_(std::move(names)) {
    for (const fs::path& name : names_) {
      before_.push_back(WriteTime(name));
    }
  }

  // A done job wrote every one of them; a failed one only those that changed.
  std::vector<fs::path> WrittenBy(Outcome outcome) const {
    if (outcome == Outcome::kDone) {
      return names_;
    }
    std::vector<fs::path> written;
    for (std::size_t i = 0; i < names_.size(); ++i) {
      const std::optional<fs::file_time_type> now = WriteTime(names_[i]);
      if (now.has_value() && now != before_[i]) {
        written.push_back(names_[i]);
      }
    }
    return written;
  }

 private:
  static std::optional<fs::file_time_type> WriteTime(const fs::path& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
      return std::nullopt;
    }
    const fs::file_time_type time = fs::last_write_time(path, ec);
    return ec ? std::nullopt : std::optional(time);
  }

  std::vector<fs::path> names_;
  std::vector<std::optional<fs::file_time_type>> before_;
};

// Every chosen file starts as not run; the loop fills in those it comes to.
void StartReports(const BatchRequest& request, std::vector<FileReport>* reports) {
  if (reports == nullptr) {
    return;
  }
  reports->clear();
  for (const fs::path& path : request.paths) {
    reports->push_back({.path = path});
  }
}

void Report(std::vector<FileReport>* reports, std::size_t i, FileState state, Outcome outcome,
            std::vector<fs::path> outputs) {
  if (reports != nullptr) {
    FileReport& report = (*reports)[i];
    report.state = state;
    report.outcome = outcome;
    report.outputs = std::move(outputs);
  }
}

}  // namespace

Outcome EncryptSingle(const std::filesystem::path& path, const core::CipherParams& cipher,
                      const std::string& run_stamp) {
  return EncryptFile(path,
                     {.cipher = cipher, .run_stamp = run_stamp, .variant = Variant::kSingleFile});
}

BatchStatus EncryptBatch(const BatchRequest& request, const std::stop_token& stop,
                         const RunStampSource& run_stamp, std::vector<FileReport>* reports) {
  StartReports(request, reports);
  BatchStatus status = BatchStatus::kNoFailure;
  for (std::size_t i = 0; i < request.paths.size(); ++i) {
    if (stop.stop_requested()) {
      break;
    }
    const fs::path& path = request.paths[i];
    const EncryptParams params{
        .cipher = request.cipher,
        .run_stamp = run_stamp(),
        .variant = Variant::kBatch,
        .stop = stop,
    };
    const PathParts parts = SplitPath(path);
    const Outputs outputs(
        {EncryptedName(parts, params.run_stamp), SourceCopyName(parts, params.run_stamp)});
    const Outcome outcome = EncryptFile(path, params);
    if (outcome != Outcome::kDone) {
      status = BatchStatus::kSomeFailure;
    }
    Report(reports, i, FileState::kRan, outcome, outputs.WrittenBy(outcome));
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
    const std::optional<std::u16string> base_name = BaseName(parts.stem);
    if (!base_name) {
      status = DecryptStatus::kNotAnFile;
      Report(reports, i, FileState::kNotAnFile, Outcome::kOtherFailure, {});
      continue;
    }
    const Outputs outputs({DecryptedName(parts, *base_name, params.run_stamp)});
    const Outcome outcome = DecryptFile(path, *base_name, params);
    Report(reports, i, FileState::kRan, outcome, outputs.WrittenBy(outcome));
    const bool alone = request.paths.size() == 1;
    if (outcome == Outcome::kReadError && alone) {
      return DecryptStatus::kReadErrorAlone;
    }
    if (outcome == Outcome::kWrongKey) {
      status = alone ? DecryptStatus::kWrongKeyAlone : DecryptStatus::kWrongKey;
    } else if (outcome != Outcome::kDone) {
      status = DecryptStatus::kUnexpected;
    }
  }
  return status;
}

}  // namespace qevra::jobs
