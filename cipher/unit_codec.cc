// cipher/unit_codec.cc
#include "cipher/unit_codec.h"

#include <algorithm>
#include <cstddef>
#include <span>

#include "cipher/block_codec.h"

namespace qevra::cipher {
namespace {

// rtnum mod length, as a non-negative remainder.
std::size_t RotationAmount(int rtnum, std::size_t length) {
  const auto signed_length = static_cast<long long>(length);
  const long long r = ((static_cast<long long>(rtnum) % signed_length) + signed_length) % signed_length;
  return static_cast<std::size_t>(r);
}

// Rotating right by r and then reversing equals reversing the first length - r
// characters and the last r characters each in place; the same two reversals undo it.
void RotateAndReverse(std::string& s, std::size_t r) {
  const auto cut = s.begin() + static_cast<std::ptrdiff_t>(s.size() - r);
  std::reverse(s.begin(), cut);
  std::reverse(cut, s.end());
}

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// True when every surrogate in `text` is part of a high-low pair.
bool SurrogatesPairUp(std::u16string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (IsHighSurrogate(text[i])) {
      if (i + 1 == text.size() || !IsLowSurrogate(text[i + 1])) {
        return false;
      }
      ++i;
    } else if (IsLowSurrogate(text[i])) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::string EncodeUnit(std::u16string_view unit, int tobisu, int rtnum) {
  if (unit.empty()) {
    return {};
  }
  const std::size_t blocks = (unit.size() + kMaxChunkChars - 1) / kMaxChunkChars;
  std::string digits(blocks * kBlockDigits, '0');
  for (std::size_t b = 0; b < blocks; ++b) {
    const std::u16string_view chunk = unit.substr(b * kMaxChunkChars, kMaxChunkChars);
    if (!EncodeBlockInto(chunk, tobisu,
                         std::span<char, kBlockDigits>(digits.data() + b * kBlockDigits,
                                                       kBlockDigits))) {
      return {};
    }
  }
  RotateAndReverse(digits, RotationAmount(rtnum, digits.size()));
  return digits;
}

std::optional<std::u16string> DecodeUnit(std::string_view digits, int tobisu, int rtnum) {
  if (digits.empty()) {
    return std::u16string();
  }
  std::string joined(digits);
  RotateAndReverse(joined, RotationAmount(rtnum, joined.size()));

  const std::size_t blocks = joined.size() / kBlockDigits;
  std::u16string unit;
  unit.reserve(blocks * kMaxChunkChars);
  const std::string_view all = joined;
  for (std::size_t b = 0; b < blocks; ++b) {
    if (!AppendDecodedBlock(all.substr(b * kBlockDigits, kBlockDigits), tobisu, unit)) {
      return std::nullopt;
    }
  }
  if (!SurrogatesPairUp(unit)) {
    return std::nullopt;
  }
  return unit;
}

}  // namespace qevra::cipher
