// formats/text_codecs.h
//
// Strict text decoding and encoding for the encodings the program reads and writes:
// UTF-8, Shift_JIS (JIS X 0208 with ASCII), Windows code page 932, and UTF-16 in either
// byte order (files that start with its byte-order mark). A byte sequence
// that is invalid or unmappable anywhere makes the whole decode fail; nothing is ever
// replaced by a substitute character.
//
// Text is UTF-16 (std::u16string); a character beyond U+FFFF is its surrogate pair.
// No Qt. Safe to call from any thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "formats/system_text.h"

namespace qevra::formats {

enum class Encoding { kUtf8, kShiftJis, kCp932, kUtf16Le, kUtf16Be };

// The UTF-16 encoding whose byte-order mark `bytes` starts with: FF FE little-endian (what
// Windows calls "Unicode"), FE FF big-endian. Nullopt for anything else.
std::optional<Encoding> Utf16ByteOrderMark(std::string_view bytes);

// Decodes all of `bytes`, or returns nullopt at the first invalid or unmappable byte (in
// UTF-16: a lone surrogate, or an odd byte at the end). A byte-order mark is not removed:
// it comes back as U+FEFF.
std::optional<std::u16string> DecodeText(std::string_view bytes, Encoding encoding);

// DecodeText for bytes that come in pieces, cut anywhere (inside a character too): the
// pieces decoded one after the other give exactly what DecodeText gives for all of them,
// or fail where it fails. Memory does not grow with the number of pieces.
class StreamDecoder {
 public:
  explicit StreamDecoder(Encoding encoding);
  ~StreamDecoder();
  StreamDecoder(const StreamDecoder&) = delete;
  StreamDecoder& operator=(const StreamDecoder&) = delete;

  // Appends the decoding of `piece` to `out`. `last` says no piece follows: a character
  // left unfinished is then an error. False at the first error; the decoder is then spent.
  bool Decode(std::string_view piece, bool last, std::u16string& out);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// A StreamDecoder for the bytes of a file as they come in pieces, except that a file that
// starts with a UTF-16 byte-order mark is read as UTF-16 in the byte order the mark gives,
// the mark not part of the text, whatever `encoding` says. Such files (Notepad's
// "Unicode", a spreadsheet's "Unicode text") would often decode in code page 932 too,
// as other characters.
class FileDecoder {
 public:
  explicit FileDecoder(Encoding encoding) : encoding_(encoding) {}

  // As StreamDecoder::Decode.
  bool Decode(std::string_view piece, bool last, std::u16string& out);

  // Whether a UTF-16 byte-order mark chose the encoding: then no other encoding reads the
  // file. Known once two bytes (or the last piece) were decoded.
  bool utf16_by_mark() const { return utf16_by_mark_; }

 private:
  Encoding encoding_;
  std::string start_;  // the first byte, while it came alone in a piece
  std::unique_ptr<StreamDecoder> decoder_;
  bool utf16_by_mark_ = false;
};

// Encodes all of `text`, or returns nullopt when a character cannot be represented (or
// the text holds a lone surrogate). The exact inverse of DecodeText: the bytes always
// decode back to `text`, and every text DecodeText gives can be encoded. There are no
// one-way substitutes (U+00A5 is not written as 5C).
std::optional<std::string> EncodeText(std::u16string_view text, Encoding encoding);

// UTF-8 <-> UTF-16 for text known to be valid (paths, XML text). Invalid input gives
// nullopt.
std::optional<std::u16string> Utf8ToUtf16(std::string_view utf8);
std::optional<std::string> Utf16ToUtf8(std::u16string_view utf16);

// Number of characters (code points): a surrogate pair counts as one, a lone surrogate as
// one of its own.
std::size_t CountCodePoints(std::u16string_view text);

// The character whose first code unit is text[i], a surrogate pair joined, with `i` moved
// onto its last code unit; nullopt for a lone surrogate. REQUIRES: i < text.size().
inline std::optional<char32_t> CodePointAt(std::u16string_view text, std::size_t& i) {
  const char32_t c = text[i];
  if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
      text[i + 1] <= 0xDFFF) {
    ++i;
    return 0x10000 + ((c - 0xD800) << 10) + (text[i] - 0xDC00);
  }
  if (c >= 0xD800 && c <= 0xDFFF)
    return std::nullopt;
  return c;
}

// The same count for text that comes in pieces, which may end between the halves of a
// pair. The one place that knows how UTF-16 code units make characters.
class CodePointCounter {
 public:
  // Counts `c`; true when it begins a character (it is not the low half of a pair).
  bool Add(char16_t c) {
    const bool pair_end = c >= 0xDC00 && c <= 0xDFFF && after_high_;
    after_high_ = c >= 0xD800 && c <= 0xDBFF;
    count_ += pair_end ? 0 : 1;
    return !pair_end;
  }

  // Takes `text` as following without counting it, so that a pair split after it is seen.
  void Follow(std::u16string_view text) {
    if (!text.empty())
      after_high_ = text.back() >= 0xD800 && text.back() <= 0xDBFF;
  }

  // What follows does not continue what came before (a new field, a new file).
  void Break() { after_high_ = false; }

  std::size_t count() const { return count_; }

 private:
  std::size_t count_ = 0;
  bool after_high_ = false;
};

// The value of the hexadecimal digit `c` (either case), or -1.
inline int HexValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// XML 1.0 Char, as one code point.
inline bool IsXmlChar(char32_t c) {
  if (c < 0x20)
    return c == 0x09 || c == 0x0A || c == 0x0D;
  if (c >= 0xD800 && c <= 0xDFFF)
    return false;
  return c != 0xFFFE && c != 0xFFFF && c <= 0x10FFFF;
}

// Appends the UTF-8 of the code point `c` (a surrogate as its three bytes).
void AppendUtf8(char32_t c, std::string& out);

// `c` with A-Z as a-z, and every other unit as it is: names in packages and suffixes
// are compared in ASCII case only.
template <typename Char>
requires std::is_integral_v<Char>
constexpr Char AsciiLower(Char c) {
  return c >= Char('A') && c <= Char('Z') ? static_cast<Char>(c - Char('A') + Char('a')) : c;
}
std::string AsciiLower(std::string_view text);

}  // namespace qevra::formats
