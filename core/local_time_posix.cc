// core/local_time_posix.cc
//
// LocalTimeOf on POSIX systems, through localtime_r.
#include "core/local_time.h"

namespace qevra::core {

std::tm LocalTimeOf(std::time_t moment) {
  std::tm local{};
  localtime_r(&moment, &local);
  return local;
}

}  // namespace qevra::core
