// cipher/unit_codec.cc
//
// A unit's chunks, one block each, joined and rotated in place: each block is copied to
// or from where the rotation and reversal put it, and the whole string never moves.
#include "cipher/unit_codec.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

#include "cipher/block_codec.h"

namespace qevra::cipher {
namespace {

// rtnum mod length, as a non-negative remainder.
std::size_t RotationAmount(int rtnum, std::size_t length) {
  const auto n = static_cast<long long>(length);
  return static_cast<std::size_t>(((static_cast<long long>(rtnum) % n) + n) % n);
}

// The joined blocks S are rotated right by r and then reversed: the result's index i
// holds S[(length - 1 - i - r) mod length]. So block c of S, read back to front, stands
// at the result's indices BlockStart(c) .. BlockStart(c) + 199, wrapping round at the
// end. Both directions copy each block to or from its place and never move the whole
// string.
// REQUIRES: 200 * (c + 1) <= length, r < length.
std::size_t BlockStart(std::size_t c, std::size_t length, std::size_t r) {
  return (2 * length - kBlockDigits * (c + 1) - r) % length;
}

}  // namespace

std::string EncodeUnit(std::u16string_view unit, int tobisu, int rtnum) {
  if (unit.empty()) {
    return {};
  }
  const std::size_t blocks = (unit.size() + kMaxChunkChars - 1) / kMaxChunkChars;
  const std::size_t length = blocks * kBlockDigits;
  const std::size_t r = RotationAmount(rtnum, length);
  std::string digits(length, '\0');
  std::array<char, kBlockDigits> reversed;
  for (std::size_t c = 0; c < blocks; ++c) {
    if (!EncodeBlockInto(unit.substr(c * kMaxChunkChars, kMaxChunkChars), tobisu, reversed,
                         DigitOrder::kReversed)) {
      return {};
    }
    const std::size_t start = BlockStart(c, length, r);
    const std::size_t head = std::min(kBlockDigits, length - start);
    std::memcpy(digits.data() + start, reversed.data(), head);
    std::memcpy(digits.data(), reversed.data() + head, kBlockDigits - head);
  }
  return digits;
}

namespace {

// Decodes block by block. With `checked`, each block must also be the one EncodeUnit
// writes for its chunk: the chunk is encoded again into a buffer on the stack and compared
// with the block as read. That is the same as comparing the whole string with EncodeUnit
// of the result, because EncodeUnit places each chunk's block exactly where the block was
// read from, provided every block but the last holds a full chunk and the length is a
// whole number of blocks, both of which are checked first.
std::optional<std::u16string> Decode(std::string_view digits, int tobisu, int rtnum, bool checked) {
  const std::size_t length = digits.size();
  const std::size_t blocks = length / kBlockDigits;  // characters past the last are ignored
  std::u16string unit;
  if (checked && length % kBlockDigits != 0) {
    return std::nullopt;
  }
  if (blocks == 0) {
    return unit;
  }
  const std::size_t r = RotationAmount(rtnum, length);
  unit.reserve(blocks * kMaxChunkChars);
  std::array<char, kBlockDigits> reversed;
  std::array<char, kBlockDigits> again;
  for (std::size_t c = 0; c < blocks; ++c) {
    const std::size_t start = BlockStart(c, length, r);
    const std::size_t head = std::min(kBlockDigits, length - start);
    std::memcpy(reversed.data(), digits.data() + start, head);
    std::memcpy(reversed.data() + head, digits.data(), kBlockDigits - head);
    const std::size_t before = unit.size();
    if (!AppendDecodedBlock(std::string_view(reversed.data(), kBlockDigits), tobisu, unit,
                            DigitOrder::kReversed)) {
      return std::nullopt;
    }
    if (checked) {
      const std::u16string_view chunk = std::u16string_view(unit).substr(before);
      // EncodeBlockInto refuses an empty chunk and one of more than 18 code units.
      if ((c + 1 < blocks && chunk.size() != kMaxChunkChars) ||
          !EncodeBlockInto(chunk, tobisu, again, DigitOrder::kReversed) || again != reversed) {
        return std::nullopt;
      }
    }
  }
  return unit;
}

}  // namespace

std::optional<std::u16string> DecodeUnit(std::string_view digits, int tobisu, int rtnum) {
  return Decode(digits, tobisu, rtnum, false);
}

std::optional<std::u16string> DecodeUnitChecked(std::string_view digits, int tobisu, int rtnum) {
  return Decode(digits, tobisu, rtnum, true);
}

}  // namespace qevra::cipher
