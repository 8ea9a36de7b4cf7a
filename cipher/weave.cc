// cipher/weave.cc
//
// The weave layouts: one shared table, built once, of every header value and skip width
// that the program's own files use; any other pair is worked out when it is asked for.
#include "cipher/weave.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qevra::cipher {
namespace {

// The pairs that encoded chunks give: L = 4 * n for n = 1 .. kMaxChunkChars, and every
// skip width a key stamp written by the program gives.
constexpr int kTableMinTobisu = 9;
constexpr int kTableMaxTobisu = 68;
constexpr int kTableWidths = kTableMaxTobisu - kTableMinTobisu + 1;
constexpr int kTableLengths = static_cast<int>(kMaxChunkChars);

struct LayoutTable {
  WeaveLayout layouts[kTableLengths * kTableWidths];
};

int TableIndex(int hex_length, int tobisu) {
  return (hex_length / 4 - 1) * kTableWidths + (tobisu - kTableMinTobisu);
}

const LayoutTable& SharedTable() {
  // Built once; the initialisation of a function-local static is thread-safe, and the
  // table is never written again. It lives until the process ends.
  static const LayoutTable* const table = [] {
    auto* t = new LayoutTable;
    for (int chars = 1; chars <= kTableLengths; ++chars) {
      for (int tobisu = kTableMinTobisu; tobisu <= kTableMaxTobisu; ++tobisu) {
        t->layouts[TableIndex(4 * chars, tobisu)] = Weave(4 * chars, tobisu);
      }
    }
    return t;
  }();
  return *table;
}

}  // namespace

WeaveLayout Weave(int hex_length, int tobisu) {
  WeaveLayout layout;
  const int core_length = 2 * hex_length + 32;
  const int filler_length = static_cast<int>(kBlockDigits) - core_length;
  layout.core_length = core_length;

  // The growing sequence, as element numbers; small enough that insertion by index is
  // a short memmove.
  std::array<std::uint8_t, kBlockDigits> sequence;
  std::uint8_t* const s = sequence.data();
  int length = core_length;
  for (int i = 0; i < core_length; ++i) {
    s[i] = static_cast<std::uint8_t>(i);
  }
  int inserted = 0;
  while (inserted < filler_length) {
    const long long m = length;  // the pass's points are fixed by its starting length
    for (long long k = 0; k * tobisu < m && inserted < filler_length; ++k) {
      long long index = k * tobisu + k + 2;
      if (index > length) {
        index = length;
        ++layout.appended;
      }
      const auto at = static_cast<std::size_t>(index);
      std::memmove(s + at + 1, s + at, static_cast<std::size_t>(length) - at);
      s[at] = static_cast<std::uint8_t>(core_length + inserted);
      ++length;
      ++inserted;
    }
  }
  for (std::size_t b = 0; b < kBlockDigits; ++b) {
    layout.place[sequence[b]] = static_cast<std::uint8_t>(b);
  }
  return layout;
}

const WeaveLayout& LayoutFor(int hex_length, int tobisu, std::optional<WeaveLayout>& scratch) {
  if (hex_length >= 4 && hex_length <= 4 * kTableLengths && hex_length % 4 == 0 &&
      tobisu >= kTableMinTobisu && tobisu <= kTableMaxTobisu) {
    return SharedTable().layouts[TableIndex(hex_length, tobisu)];
  }
  return scratch.emplace(Weave(hex_length, tobisu));
}

}  // namespace qevra::cipher
