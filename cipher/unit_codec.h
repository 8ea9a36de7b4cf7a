// cipher/unit_codec.h
//
// Unit codec: a whole text unit (a text file's content, a Word paragraph, a CSV cell, a
// typed text) <-> one digit string: chunks of 18 code units, one block each, joined,
// rotated right by `rtnum` and reversed.
//
// Pure functions: no state, no I/O, no Qt, no exceptions. Safe to call from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qevra::cipher {

// Encodes `unit` (UTF-16; a character beyond U+FFFF is its surrogate pair). An empty
// unit gives an empty digit string.
//
// REQUIRES: 9 <= tobisu <= 68, rtnum >= 0.
std::string EncodeUnit(std::u16string_view unit, int tobisu, int rtnum);

// Decodes a digit string that EncodeUnit made with the same parameters. Characters after
// the last whole block are ignored. Returns nullopt when a block fails to decode, or when
// the decoded text holds a surrogate that is not part of a pair.
std::optional<std::u16string> DecodeUnit(std::string_view digits, int tobisu, int rtnum);

}  // namespace qevra::cipher
