// cipher/unit_codec.h
//
// Unit codec: a whole text unit (a text file's content, a Word paragraph, a CSV cell, a
// typed text) <-> one digit string: chunks of 18 code units, one block each, joined,
// rotated right by `rtnum` and reversed.
//
// Pure functions: no state, no I/O, no Qt, no exceptions. Safe to call from any thread.
// One allocation per call (the result); every block is copied straight to or from its
// place in the rotated, reversed string, through buffers on the stack.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qevra::cipher {

// Encodes `unit` (UTF-16; a character beyond U+FFFF is its surrogate pair). An empty
// unit gives an empty digit string. Chunks are 18 code units, so a pair may be split
// between two blocks; DecodeUnit joins all blocks before it looks at pairs.
//
// REQUIRES: 9 <= tobisu <= 68 (any tobisu >= 1 works; see EncodeBlock); a tobisu below 1
// gives an empty string. rtnum is 0 to 959 from the key stamp; any value is taken modulo
// the string's length, as a non-negative remainder.
[[nodiscard]] std::string EncodeUnit(std::u16string_view unit, int tobisu, int rtnum);

// Decodes a digit string that EncodeUnit made with the same parameters. The rotation is
// undone over the whole length, then the string is cut into blocks; characters after the
// last whole block are ignored, so 1 to 199 characters give an empty unit. Returns
// nullopt when a block fails to decode (DecodeBlock). A surrogate of no pair comes back
// as it was encoded: the writer of each kind decides what it can hold. Any bytes are
// safe to pass.
[[nodiscard]] std::optional<std::u16string> DecodeUnit(std::string_view digits, int tobisu,
                                                       int rtnum);

// DecodeUnit for digits that have to be exactly what EncodeUnit writes under these
// parameters: what it returns, EncodeUnit turns back into `digits`, byte for byte.
// The format has no check value, but its encoder is deterministic (the filler follows
// from the header, the ranks and counts from the text), so a string that does not come
// back is not one this key's encoder wrote: a file of another installation, or a damaged
// one. Returns nullopt for those and wherever DecodeUnit does; among them every length
// that is not a multiple of 200 (so 1 to 199 characters too), filler that is not the
// filler, a header that is not four times the chunk's characters, and nearly every changed
// digit. The exception: a changed count digit that only moves the boundary between two
// hex digit values makes the block of another text, and that block is canonical. An
// empty string is still the empty unit. Costs one block encode per block on top of
// DecodeUnit, into a buffer on the stack.
[[nodiscard]] std::optional<std::u16string> DecodeUnitChecked(std::string_view digits, int tobisu,
                                                              int rtnum);

}  // namespace qevra::cipher
