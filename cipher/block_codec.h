// cipher/block_codec.h
//
// Block codec: one chunk of 1 to 18 UTF-16 code units <-> one block of exactly 200
// decimal digits, with filler woven in at places set by the skip width.
//
// Pure functions of their arguments: no state, no I/O, no Qt, no exceptions. The filler
// places come from cipher/weave.h, whose shared table is built once and then only read.
// Safe to call from any thread. Nothing is allocated per digit.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qevra::cipher {

// Most code units one block carries.
inline constexpr std::size_t kMaxChunkChars = 18;

// Length of every block.
inline constexpr std::size_t kBlockDigits = 200;

// Encodes `chunk` as kBlockDigits ASCII digits.
//
// REQUIRES: 1 <= chunk.size() <= kMaxChunkChars.
// REQUIRES: 9 <= tobisu <= 68 (any tobisu >= 1 weaves by the same rules; a stamp edited
// by hand can give up to 108).
// Each char16_t travels as four hex digits, so a character beyond U+FFFF travels as
// its two surrogates; the unit codec joins them again after decoding.
// A call that breaks a REQUIRES gives an empty string instead of undefined behaviour.
[[nodiscard]] std::string EncodeBlock(std::u16string_view chunk, int tobisu);

// Decodes a block that EncodeBlock made with the same `tobisu`.
//
// Returns nullopt when the block cannot be decoded: block.size() != kBlockDigits, a
// digit that has to be read (header, rank or count) is not 0-9, the header is 85 or
// more, or the rank of a position inside a whole group of four fits no count; also for
// tobisu < 1, under which no block can be made. Every rank and count is read, so a
// non-digit fails even in the ranks of hex digits after the last whole group; only the
// match of a rank to a value is limited to whole groups. A header of 00 to 03 gives an
// empty chunk. The characters at filler places are never read: any byte may stand there.
// The format has no check value: a block made under another skip width may decode to
// other characters instead of failing (DecodeUnitChecked in cipher/unit_codec.h refuses
// those by encoding again). Any bytes are safe to pass.
[[nodiscard]] std::optional<std::u16string> DecodeBlock(std::string_view block, int tobisu);

// How a buffer holds one block: in block order, or back to front (the unit codec's
// digit strings are reversed as a whole, so every block in them reads backwards).
enum class DigitOrder { kForward, kReversed };

// EncodeBlock without allocating: writes the block into `out`, in `order`. Returns
// false, and leaves `out` alone, when a REQUIRES of EncodeBlock is broken.
[[nodiscard]] bool EncodeBlockInto(std::u16string_view chunk, int tobisu,
                                   std::span<char, kBlockDigits> out,
                                   DigitOrder order = DigitOrder::kForward);

// DecodeBlock without a string of its own: reads `block` in `order`, appends the chunk
// to `out` and returns true, or returns false, leaving `out` as it was, wherever
// DecodeBlock gives nullopt.
[[nodiscard]] bool AppendDecodedBlock(std::string_view block, int tobisu, std::u16string& out,
                                      DigitOrder order = DigitOrder::kForward);

}  // namespace qevra::cipher
