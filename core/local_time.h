// core/local_time.h
//
// The local date-time of a moment, through the platform's thread-safe call
// (local_time_posix.cc, local_time_windows.cc). Inside core only.
#pragma once

#include <ctime>

namespace qevra::core {

std::tm LocalTimeOf(std::time_t moment);

}  // namespace qevra::core
