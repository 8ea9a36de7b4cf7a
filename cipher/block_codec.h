// cipher/block_codec.h
//
// Block codec: one chunk of 1 to 18 UTF-16 code units <-> one block of exactly 200
// decimal digits, with filler woven in at places set by the skip width.
//
// Pure functions of their arguments: no state, no I/O, no Qt, no exceptions.
// Safe to call from any thread.
#pragma once

#include <cstddef>
#include <optional>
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
// REQUIRES: 9 <= tobisu <= 68.
// Each char16_t travels as four hex digits, so a character beyond U+FFFF travels as
// its two surrogates; the unit codec joins them again after decoding.
std::string EncodeBlock(std::u16string_view chunk, int tobisu);

// Decodes a block that EncodeBlock made with the same `tobisu`.
//
// REQUIRES: block.size() == kBlockDigits.
// Returns nullopt when the block cannot be decoded: a digit that has to be read is not
// 0-9, the header is 85 or more, or a rank fits no count. The format has no check value:
// a block made under another skip width may decode to other characters instead of failing.
std::optional<std::u16string> DecodeBlock(std::string_view block, int tobisu);

}  // namespace qevra::cipher
