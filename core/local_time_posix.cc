// core/local_time_posix.cc
#include "core/local_time.h"

namespace qevra::core {

std::tm LocalTimeOf(std::time_t moment) {
  std::tm local{};
  localtime_r(&moment, &local);
  return local;
}

}  // namespace qevra::core
