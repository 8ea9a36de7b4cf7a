// tests/support/process_usage_posix.cc
#include <unistd.h>

#include <cstdio>

#include <sys/resource.h>

#include "tests/support/process_usage.h"

namespace qevra::testing_support {

ProcessUsage UsageSoFar() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return {.peak_bytes = static_cast<std::uintmax_t>(usage.ru_maxrss) * 1024,  // KiB
          .cpu_seconds = seconds(usage.ru_utime) + seconds(usage.ru_stime)};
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
