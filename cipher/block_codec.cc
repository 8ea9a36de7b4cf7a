// cipher/block_codec.cc
//
// How one chunk becomes its 200 digits and back: the header, ranks and counts of the
// core, laid out with the filler where cipher/weave.h puts it.
#include "cipher/block_codec.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "cipher/weave.h"

namespace qevra::cipher {
namespace {

constexpr int kHexValues = 16;
constexpr int kWrittenCounts = kHexValues - 1;  // cum(15) == L is carried by the header
constexpr int kMaxTwoDigit = 99;

// "00" "01" ... "99". The filler of a block with header L is the tail that starts at
// the number L + 16.
constexpr std::array<char, 2 * (kMaxTwoDigit + 1)> kTwoDigits = [] {
  std::array<char, 2 * (kMaxTwoDigit + 1)> digits{};
  for (int n = 0; n <= kMaxTwoDigit; ++n) {
    digits[static_cast<std::size_t>(2 * n)] = static_cast<char>('0' + n / 10);
    digits[static_cast<std::size_t>(2 * n + 1)] = static_cast<char>('0' + n % 10);
  }
  return digits;
}();

// The value of a decimal digit; 10 or more for any other byte.
unsigned DigitValue(char c) {
  return static_cast<unsigned>(static_cast<unsigned char>(c)) - '0';
}

// Block index b of a layout, in a buffer that holds the block forward or back to front.
template <DigitOrder kOrder>
std::size_t BufferIndex(std::size_t b) {
  return kOrder == DigitOrder::kForward ? b : kBlockDigits - 1 - b;
}

template <DigitOrder kOrder>
bool Encode(std::u16string_view chunk, int tobisu, char* out) {
  if (chunk.empty() || chunk.size() > kMaxChunkChars || tobisu < 1) {
    return false;
  }
  const int hex_length = 4 * static_cast<int>(chunk.size());
  std::optional<WeaveLayout> scratch;
  const WeaveLayout& layout = LayoutFor(hex_length, tobisu, scratch);
  // Writes two-digit `value` as core elements e and e + 1, straight into their places.
  const auto put = [&layout, out](std::size_t e, int value) {
    const auto digits = static_cast<std::size_t>(2 * value);
    out[BufferIndex<kOrder>(layout.place[e])] = kTwoDigits[digits];
    out[BufferIndex<kOrder>(layout.place[e + 1])] = kTwoDigits[digits + 1];
  };

  // Hex string H, as digit values, and how often each value occurs.
  std::array<std::uint8_t, 4 * kMaxChunkChars> hex;
  std::array<int, kHexValues> count{};
  for (std::size_t i = 0; i < chunk.size(); ++i) {
    const unsigned unit = chunk[i];
    for (std::size_t d = 0; d < 4; ++d) {
      const auto value = static_cast<std::uint8_t>((unit >> (12 - 4 * d)) & 0xFU);
      hex[4 * i + d] = value;
      ++count[value];
    }
  }

  // Core: header, ranks in position order (a stable sort by digit value), cum(0..14).
  put(0, hex_length);
  std::array<int, kHexValues> next_rank;
  std::array<int, kHexValues> cum;
  int running = 0;
  for (std::size_t v = 0; v < kHexValues; ++v) {
    next_rank[v] = running + 1;
    running += count[v];
    cum[v] = running;
  }
  for (std::size_t j = 0; j < static_cast<std::size_t>(hex_length); ++j) {
    put(2 + 2 * j, next_rank[hex[j]]++);
  }
  const auto counts_at = static_cast<std::size_t>(2 + 2 * hex_length);
  for (std::size_t v = 0; v < kWrittenCounts; ++v) {
    put(counts_at + 2 * v, cum[v]);
  }

  // Filler: the numbers L + 16 .. 99, digit by digit, in the places the weave gave them.
  const auto core_length = static_cast<std::size_t>(layout.core_length);
  const char* const filler = &kTwoDigits[static_cast<std::size_t>(2 * (hex_length + 16))];
  for (std::size_t e = core_length; e < kBlockDigits; ++e) {
    out[BufferIndex<kOrder>(layout.place[e])] = filler[e - core_length];
  }
  return true;
}

template <DigitOrder kOrder>
bool Decode(std::string_view block, int tobisu, std::u16string& out) {
  if (block.size() != kBlockDigits || tobisu < 1) {
    return false;
  }
  const unsigned tens = DigitValue(block[BufferIndex<kOrder>(0)]);
  const unsigned ones = DigitValue(block[BufferIndex<kOrder>(1)]);
  if (tens > 9 || ones > 9 || 10 * tens + ones > static_cast<unsigned>(kMaxHeader)) {
    return false;
  }
  const auto hex_length = static_cast<int>(10 * tens + ones);

  // The ranks and counts, read from their places; filler places are not read.
  std::optional<WeaveLayout> scratch;
  const WeaveLayout& layout = LayoutFor(hex_length, tobisu, scratch);
  // Reads the two-digit number that core elements e and e + 1 hold; false if either is
  // not a digit.
  const auto read = [&layout, block](std::size_t e, std::size_t& number) {
    const unsigned high = DigitValue(block[BufferIndex<kOrder>(layout.place[e])]);
    const unsigned low = DigitValue(block[BufferIndex<kOrder>(layout.place[e + 1])]);
    number = 10 * high + low;
    return high <= 9 && low <= 9;
  };
  const auto ranks = static_cast<std::size_t>(hex_length);
  std::array<std::uint8_t, kMaxHeader> rank;
  for (std::size_t j = 0; j < ranks; ++j) {
    std::size_t number = 0;
    if (!read(2 + 2 * j, number)) {
      return false;
    }
    rank[j] = static_cast<std::uint8_t>(number);
  }
  std::array<std::size_t, kHexValues> cum;
  for (std::size_t v = 0; v < kWrittenCounts; ++v) {
    if (!read(2 + 2 * ranks + 2 * v, cum[v])) {
      return false;
    }
  }
  cum[kWrittenCounts] = ranks;

  // digit_of_rank[r]: the last value v with cum(v-1) < r <= cum(v) (r <= cum(0) for v = 0),
  // or -1 when no value matches.
  std::array<std::int8_t, kMaxTwoDigit + 1> digit_of_rank;
  digit_of_rank.fill(-1);
  std::size_t low = 0;
  for (std::size_t v = 0; v < kHexValues; ++v) {
    for (std::size_t r = low; r <= cum[v]; ++r) {
      digit_of_rank[r] = static_cast<std::int8_t>(v);
    }
    low = cum[v] + 1;
  }

  // Whole groups of four hex digits, one code unit each; trailing hex digits are unused.
  const std::size_t units = static_cast<std::size_t>(hex_length) / 4;
  std::array<char16_t, kMaxHeader / 4> decoded;
  for (std::size_t u = 0; u < units; ++u) {
    unsigned unit = 0;
    for (std::size_t d = 0; d < 4; ++d) {
      const int value = digit_of_rank[rank[4 * u + d]];
      if (value < 0) {
        return false;
      }
      unit = (unit << 4U) | static_cast<unsigned>(value);
    }
    decoded[u] = static_cast<char16_t>(unit);
  }
  out.append(decoded.data(), units);
  return true;
}

}  // namespace

bool EncodeBlockInto(std::u16string_view chunk, int tobisu, std::span<char, kBlockDigits> out,
                     DigitOrder order) {
  return order == DigitOrder::kForward ? Encode<DigitOrder::kForward>(chunk, tobisu, out.data())
                                       : Encode<DigitOrder::kReversed>(chunk, tobisu, out.data());
}

std::string EncodeBlock(std::u16string_view chunk, int tobisu) {
  std::string block(kBlockDigits, '0');
  if (!Encode<DigitOrder::kForward>(chunk, tobisu, block.data())) {
    return {};
  }
  return block;
}

bool AppendDecodedBlock(std::string_view block, int tobisu, std::u16string& out, DigitOrder order) {
  return order == DigitOrder::kForward ? Decode<DigitOrder::kForward>(block, tobisu, out)
                                       : Decode<DigitOrder::kReversed>(block, tobisu, out);
}

std::optional<std::u16string> DecodeBlock(std::string_view block, int tobisu) {
  std::u16string chunk;
  if (!Decode<DigitOrder::kForward>(block, tobisu, chunk)) {
    return std::nullopt;
  }
  return chunk;
}

}  // namespace qevra::cipher
