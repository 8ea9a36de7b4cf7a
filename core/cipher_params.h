// core/cipher_params.h
//
// The two cipher parameters every tool run derives from the installation's key stamp:
// the skip width `tobisu` and the rotation number `rtnum`.
//
// Pure: no I/O, no Qt. Safe to call from any thread.
#pragma once

#include <optional>
#include <string_view>

namespace qevra::core {

struct CipherParams {
  int tobisu = 9;  // skip width of the block weave, 9 to 68
  int rtnum = 0;   // rotation number of the unit codec, 0 to 999
};

// Number of characters of a key stamp ("%Y%m%d%H%M%S").
inline constexpr std::size_t kKeyStampLength = 14;

// Derives the parameters from the stamp's first line (a trailing CR LF or LF is not part
// of it): `tobisu` is its last two digits plus 9, `rtnum` the three digits at 0-based
// positions 9, 10 and 11. Returns nullopt when that line is not exactly 14 ASCII digits,
// which means the key file was damaged or edited.
std::optional<CipherParams> DeriveCipherParams(std::string_view stamp);

}  // namespace qevra::core
