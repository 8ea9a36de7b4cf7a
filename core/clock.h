// core/clock.h
//
// The program's only reads of the local clock, and the two stamp formats made from it.
// Everything below the windows takes stamps as parameters, so tests never read the clock.
//
// No Qt. Safe to call from any thread.
#pragma once

#include <ctime>
#include <string>

namespace qevra::core {

// "%Y%m%d%H%M%S": the 14 digits of a key stamp.
std::string FormatKeyStamp(const std::tm& local_time);

// "%Y-%m-%d_%H-%M-%S": the 19 characters of a run stamp in output names.
std::string FormatRunStamp(const std::tm& local_time);

// The local time now, in each format.
std::string NowKeyStamp();
std::string NowRunStamp();

}  // namespace qevra::core
