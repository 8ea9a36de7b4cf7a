// cipher/block_codec.cc
#include "cipher/block_codec.h"

#include <array>
#include <cstddef>
#include <cstdint>

#include "cipher/weave.h"

namespace qevra::cipher {
namespace {

constexpr int kHexValues = 16;
constexpr int kWrittenCounts = kHexValues - 1;  // cum(15) == L is carried by the header
constexpr int kMaxTwoDigit = 99;

// The filler numbers for every header value, 16 17 ... 99 as two digits each; the filler
// of a block with header L is the tail starting at the number L + 16.
constexpr std::array<char, 2 * (kMaxTwoDigit + 1 - 16)> kFillerDigits = [] {
  std::array<char, 2 * (kMaxTwoDigit + 1 - 16)> digits{};
  for (int n = 16; n <= kMaxTwoDigit; ++n) {
    digits[static_cast<std::size_t>(2 * (n - 16))] = static_cast<char>('0' + n / 10);
    digits[static_cast<std::size_t>(2 * (n - 16) + 1)] = static_cast<char>('0' + n % 10);
  }
  return digits;
}();

void PutTwoDigits(char* at, int value) {
  at[0] = static_cast<char>('0' + value / 10);
  at[1] = static_cast<char>('0' + value % 10);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int TwoDigits(const char* at) { return (at[0] - '0') * 10 + (at[1] - '0'); }

}  // namespace

bool EncodeBlockInto(std::u16string_view chunk, int tobisu, std::span<char, kBlockDigits> out) {
  if (chunk.empty() || chunk.size() > kMaxChunkChars || tobisu < 1) {
    return false;
  }
  const int hex_length = 4 * static_cast<int>(chunk.size());

  // Hex string H, as digit values.
  std::array<std::uint8_t, 4 * kMaxChunkChars> hex{};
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
  std::array<char, kBlockDigits> core{};
  PutTwoDigits(&core[0], hex_length);
  std::array<int, kHexValues> next_rank{};
  std::array<int, kHexValues> cum{};
  int running = 0;
  for (std::size_t v = 0; v < kHexValues; ++v) {
    next_rank[v] = running + 1;
    running += count[v];
    cum[v] = running;
  }
  for (std::size_t j = 0; j < static_cast<std::size_t>(hex_length); ++j) {
    PutTwoDigits(&core[2 + 2 * j], next_rank[hex[j]]++);
  }
  const auto counts_at = static_cast<std::size_t>(2 + 2 * hex_length);
  for (std::size_t v = 0; v < kWrittenCounts; ++v) {
    PutTwoDigits(&core[counts_at + 2 * v], cum[v]);
  }

  WeaveLayout scratch;
  const WeaveLayout& layout = LayoutFor(hex_length, tobisu, scratch);
  const auto core_length = static_cast<std::size_t>(layout.core_length);
  const char* const filler = &kFillerDigits[static_cast<std::size_t>(2 * hex_length)];
  for (std::size_t b = 0; b < kBlockDigits; ++b) {
    const std::size_t element = layout.source[b];
    out[b] = element < core_length ? core[element] : filler[element - core_length];
  }
  return true;
}

std::string EncodeBlock(std::u16string_view chunk, int tobisu) {
  std::string block(kBlockDigits, '0');
  if (!EncodeBlockInto(chunk, tobisu, std::span<char, kBlockDigits>(block.data(), kBlockDigits))) {
    return {};
  }
  return block;
}

bool AppendDecodedBlock(std::string_view block, int tobisu, std::u16string& out) {
  if (block.size() != kBlockDigits || tobisu < 1 || !IsDigit(block[0]) || !IsDigit(block[1])) {
    return false;
  }
  const int hex_length = TwoDigits(block.data());
  if (hex_length > kMaxHeader) {
    return false;
  }

  // Take the core digits out of their places; filler places are skipped unread.
  WeaveLayout scratch;
  const WeaveLayout& layout = LayoutFor(hex_length, tobisu, scratch);
  const auto core_length = static_cast<std::size_t>(layout.core_length);
  std::array<char, kBlockDigits> core{};
  for (std::size_t b = 0; b < kBlockDigits; ++b) {
    const std::size_t element = layout.source[b];
    if (element < core_length) {
      core[element] = block[b];
    }
  }
  for (std::size_t i = 2; i < core_length; ++i) {
    if (!IsDigit(core[i])) {
      return false;
    }
  }

  // digit_of_rank[r]: the last value v with cum(v-1) < r <= cum(v) (r <= cum(0) for v = 0),
  // or -1 when no value matches.
  std::array<std::int8_t, kMaxTwoDigit + 1> digit_of_rank;
  digit_of_rank.fill(-1);
  const char* const counts = &core[static_cast<std::size_t>(2 + 2 * hex_length)];
  int low = 0;
  for (int v = 0; v < kHexValues; ++v) {
    const int high = v < kWrittenCounts ? TwoDigits(counts + 2 * v) : hex_length;
    for (int r = low; r <= high; ++r) {
      digit_of_rank[static_cast<std::size_t>(r)] = static_cast<std::int8_t>(v);
    }
    low = high + 1;
  }

  // Whole groups of four hex digits, one code unit each; trailing hex digits are unused.
  const std::size_t units = static_cast<std::size_t>(hex_length) / 4;
  std::array<char16_t, kMaxHeader / 4> decoded{};
  for (std::size_t u = 0; u < units; ++u) {
    unsigned unit = 0;
    for (std::size_t d = 0; d < 4; ++d) {
      const int rank = TwoDigits(&core[2 + 2 * (4 * u + d)]);
      const int value = digit_of_rank[static_cast<std::size_t>(rank)];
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

std::optional<std::u16string> DecodeBlock(std::string_view block, int tobisu) {
  std::u16string chunk;
  if (!AppendDecodedBlock(block, tobisu, chunk)) {
    return std::nullopt;
  }
  return chunk;
}

}  // namespace qevra::cipher
