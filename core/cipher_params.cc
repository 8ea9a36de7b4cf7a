// core/cipher_params.cc
//
// The derivation of the two cipher parameters from the digits of a key stamp.
#include "core/cipher_params.h"

#include <algorithm>

namespace qevra::core {
namespace {

int DecimalValue(std::string_view digits) {
  int value = 0;
  for (const char c : digits) {
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

std::optional<CipherParams> DeriveCipherParams(std::string_view stamp) {
  std::string_view line = stamp.substr(0, stamp.find('\n'));
  if (!line.empty() && line.back() == '\r') {
    line.remove_suffix(1);
  }
  const bool all_digits =
      std::all_of(line.begin(), line.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (line.size() != kKeyStampLength || !all_digits) {
    return std::nullopt;
  }
  return CipherParams{.tobisu = DecimalValue(line.substr(12, 2)) + 9,
                      .rtnum = DecimalValue(line.substr(9, 3))};
}

}  // namespace qevra::core
