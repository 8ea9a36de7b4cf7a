// jobs/job_result.h
//
// What one file job gives back: how it ended, and the files it wrote. The outcome itself
// is the readers' too, so it lives in formats/ (formats::Outcome).
//
// No Qt, no I/O.
#pragma once

#include <cstddef>
#include <filesystem>
#include <vector>

#include "formats/outcome.h"

namespace qevra::jobs {

struct JobResult {
  formats::Outcome outcome = formats::Outcome::kDone;
  // Every file the job wrote, in the order written: on success all its outputs, and after
  // a late failure (a source copy that could not be written) those written before it.
  std::vector<std::filesystem::path> written;
  // Encryption: the cells of the input left as they are in the an_ file (a workbook's
  // numbers, dates and formulas); zero for the kinds that have none.
  std::size_t unencrypted = 0;
};

}  // namespace qevra::jobs
