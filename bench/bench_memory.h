// bench/bench_memory.h
//
// The memory figures of the benchmarks, from the kernel's counts for this process: its
// high-water mark and what it holds now, in MiB, and a reset of the mark to what it holds.
// Linux only, as the benchmarks are.
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

namespace qevra::bench {

// The line `key` ("VmHWM:", "VmRSS:") of /proc/self/status, in MiB; 0 when it is missing.
inline double StatusMiB(std::string_view key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(key))
      return std::strtod(line.c_str() + key.size(), nullptr) / 1024;
  }
  return 0;
}

inline double PeakMiB() {
  return StatusMiB("VmHWM:");
}

inline double ResidentMiB() {
  return StatusMiB("VmRSS:");
}

// Lowers the high-water mark to what the process holds now.
inline void ResetPeak() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

}  // namespace qevra::bench
