// jobs/file_bytes.h
//
// The jobs read whole files through core's regular-files-only reader.
#pragma once

#include "core/file_bytes.h"

namespace qevra::jobs {

using core::ReadFileBytes;

}  // namespace qevra::jobs
