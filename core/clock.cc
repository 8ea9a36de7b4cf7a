// core/clock.cc
//
// The local clock read once per stamp, and the strftime formats of both stamps.
#include "core/clock.h"

#include <array>

#include "core/local_time.h"

namespace qevra::core {
namespace {

std::string Format(const std::tm& local_time, const char* format) {
  std::array<char, 64> buffer{};
  const std::size_t n = std::strftime(buffer.data(), buffer.size(), format, &local_time);
  return {buffer.data(), n};
}

std::tm LocalNow() {
  return LocalTimeOf(std::time(nullptr));
}

}  // namespace

std::string FormatKeyStamp(const std::tm& local_time) {
  return Format(local_time, "%Y%m%d%H%M%S");
}

std::string FormatRunStamp(const std::tm& local_time) {
  return Format(local_time, "%Y-%m-%d_%H-%M-%S");
}

std::string NowKeyStamp() {
  return FormatKeyStamp(LocalNow());
}

std::string NowRunStamp() {
  return FormatRunStamp(LocalNow());
}

}  // namespace qevra::core
