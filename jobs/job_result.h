// jobs/job_result.h
//
// What one file job gives back: how it ended, and the files it wrote. The outcome itself
// is the readers' too, so it lives in formats/; the jobs use it under their own names.
//
// No Qt, no I/O.
#pragma once

#include <filesystem>
#include <vector>

#include "formats/outcome.h"

namespace qevra::jobs {

using formats::Outcome;
using formats::OutcomeName;
using formats::Result;

}  // namespace qevra::jobs
