// jobs/batch.cc
#include "jobs/batch.h"

#include <optional>

#include "jobs/decrypt_job.h"
#include "jobs/encrypt_job.h"
#include "jobs/output_names.h"

namespace qevra::jobs {

Outcome EncryptSingle(const std::filesystem::path& path, const core::CipherParams& cipher,
                      const std::string& run_stamp) {
  return EncryptFile(path,
                     {.cipher = cipher, .run_stamp = run_stamp, .variant = Variant::kSingleFile});
}

BatchStatus EncryptBatch(const BatchRequest& request, const std::stop_token& stop,
                         const RunStampSource& run_stamp) {
  BatchStatus status = BatchStatus::kNoFailure;
  for (const std::filesystem::path& path : request.paths) {
    if (stop.stop_requested()) {
      break;
    }
    const EncryptParams params{
        .cipher = request.cipher,
        .run_stamp = run_stamp(),
        .variant = Variant::kBatch,
        .stop = stop,
    };
    if (EncryptFile(path, params) != Outcome::kDone) {
      status = BatchStatus::kSomeFailure;
    }
  }
  return status;
}

DecryptStatus DecryptBatch(const BatchRequest& request, const std::stop_token& stop,
                           const RunStampSource& run_stamp) {
  DecryptStatus status = DecryptStatus::kNone;
  for (const std::filesystem::path& path : request.paths) {
    if (stop.stop_requested()) {
      break;
    }
    const DecryptParams params{.cipher = request.cipher, .run_stamp = run_stamp(), .stop = stop};
    const std::optional<std::u16string> base_name = BaseName(SplitPath(path).stem);
    if (!base_name) {
      status = DecryptStatus::kNotAnFile;
      continue;
    }
    const Outcome outcome = DecryptFile(path, *base_name, params);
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
