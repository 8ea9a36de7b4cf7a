// core/local_time_windows.cc
//
// LocalTimeOf on Windows, through localtime_s.
#include "core/local_time.h"

namespace qevra::core {

std::tm LocalTimeOf(std::time_t moment) {
  std::tm local{};
  localtime_s(&local, &moment);
  return local;
}

}  // namespace qevra::core
