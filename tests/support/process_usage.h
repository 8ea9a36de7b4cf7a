// tests/support/process_usage.h
//
// What this process has used so far, for the tests that bound the memory and processor
// time of a job run in a child process.
#pragma once

#include <cstdint>

namespace qevra::testing_support {

struct ProcessUsage {
  std::uintmax_t peak_bytes = 0;  // the most memory held at once since the start or a reset
  double cpu_seconds = 0;         // user and system time
};

ProcessUsage UsageSoFar();

// Makes the memory held now the peak, forgetting higher peaks before (a forked child takes
// over its parent's). False when it cannot.
bool ResetPeakMemory();

// The memory the process holds now; 0 when it cannot be told.
std::uintmax_t ResidentBytesNow();

}  // namespace qevra::testing_support
