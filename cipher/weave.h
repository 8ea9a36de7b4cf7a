// cipher/weave.h
//
// Weaving: where the filler digits of a block lie among its core digits. A block's core
// (header, ranks, counts: 2L + 32 digits) and its filler (168 - 2L digits) are merged by
// one rule that depends only on the header value L and the skip width `tobisu`; the
// encoder and the decoder both take the merge from here, so they cannot drift apart.
//
// Internal to cipher/ (the block codec and its tests). Pure; the shared table is built
// once, on first use, under the thread-safe initialisation of a function-local static,
// and read-only after that. Safe to call from any thread. No I/O, no Qt.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "cipher/block_codec.h"

namespace qevra::cipher {

// Largest header value whose core and filler still fit in one block (filler 168 - 2L >= 0).
inline constexpr int kMaxHeader = 84;

// One woven block's layout. Elements are numbered by where they come from: core digit i
// is element i (0 <= i < core_length) and filler digit j is element core_length + j.
struct WeaveLayout {
  int core_length = 0;  // 2L + 32
  // Filler digits whose insertion index lay beyond the sequence's end and were appended.
  int appended = 0;
  // place[e]: the block index where element e stands. A permutation of 0 .. 199; the
  // filler places are place[core_length] .. place[199].
  std::array<std::uint8_t, kBlockDigits> place{};
};

// Weaves 168 - 2L filler marks into 2L + 32 core marks with skip width `tobisu`: in
// passes over the growing sequence, a pass over length m inserts at p(k) + k + 2 for
// p(k) = k * tobisu < m, appending when that index lies beyond the end, until the filler
// runs out. Computes the layout afresh; allocates nothing.
//
// REQUIRES: 0 <= hex_length <= kMaxHeader, tobisu >= 1.
WeaveLayout Weave(int hex_length, int tobisu);

// The same layout, taken from a table of every pair a chunk can give (L = 4, 8, ..., 72
// with tobisu 9..68) that is built on first use. Any other pair (a damaged header, a
// hand-edited key stamp) is computed into `scratch`, and the result refers to it.
//
// REQUIRES: 0 <= hex_length <= kMaxHeader, tobisu >= 1.
const WeaveLayout& LayoutFor(int hex_length, int tobisu, std::optional<WeaveLayout>& scratch);

}  // namespace qevra::cipher
