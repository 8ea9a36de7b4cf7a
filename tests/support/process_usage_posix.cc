// tests/support/process_usage_posix.cc
//
// What this process has used so far, from /proc and getrusage.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include <sys/resource.h>

#include "tests/support/process_usage.h"

namespace qevra::testing_support {

namespace {

// The line `key` of /proc/self/status ("VmHWM:") in bytes, or 0.
std::uintmax_t StatusBytes(std::string_view key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(key)) {
      return std::strtoull(line.c_str() + key.size(), nullptr, 10) * 1024;  // kB
    }
  }
  return 0;
}

}  // namespace

// The peak is the kernel's high-water mark, which ResetPeakMemory can lower (getrusage's
// maximum cannot be reset).
ProcessUsage UsageSoFar() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return {.peak_bytes = StatusBytes("VmHWM:"),
          .cpu_seconds = seconds(usage.ru_utime) + seconds(usage.ru_stime)};
}

bool ResetPeakMemory() {
  std::ofstream clear_refs("/proc/self/clear_refs");
  clear_refs << "5" << std::flush;
  return static_cast<bool>(clear_refs);
}

std::uintmax_t ResidentBytesNow() {
  long pages = 0;
  long resident = 0;
  FILE* statm = std::fopen("/proc/self/statm", "r");
  const bool measured = statm != nullptr && std::fscanf(statm, "%ld %ld", &pages, &resident) == 2;
  if (statm != nullptr)
    std::fclose(statm);
  return measured ? static_cast<std::uintmax_t>(resident) *
                        static_cast<std::uintmax_t>(::sysconf(_SC_PAGESIZE))
                  : 0;
}

}  // namespace qevra::testing_support
