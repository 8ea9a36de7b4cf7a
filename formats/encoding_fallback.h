// formats/encoding_fallback.h
//
// How the readers of text kinds find a file's encoding: they try each encoding of a list
// in turn, reading the whole file through a decoder each time, until one reads it.
//
// No Qt. Safe to call from any thread.
#pragma once

#include <filesystem>
#include <span>
#include <stop_token>
#include <string_view>
#include <utility>

#include "core/file_bytes.h"
#include "formats/outcome.h"
#include "formats/text_codecs.h"

namespace qevra::formats {

// What a reader made of a file that one encoding decoded to its end.
enum class Decoded {
  kRead,               // the value is the file's
  kTooManyCharacters,  // more characters than the reader may take: no encoding is tried after
  kNotRead,            // not this encoding: the next one is tried
};

// Reads the file at `path` in each encoding of `order` in turn, until one reads it.
// `attempt_for(encoding)` makes a fresh attempt for each encoding, with
//   bool Decode(std::string_view piece, bool last)  decodes and takes one piece; false when
//                                                    it does not decode, which ends the try
//   bool utf16_by_mark() const                       FileDecoder's: a UTF-16 byte-order mark
//                                                    chose the encoding
//   Decoded Finish()                                 after the whole file decoded
//   value Take() &&                                  the value, after kRead
// A file chosen as UTF-16 by its mark is read as that only: when that fails, no other
// encoding is tried. A stop ends it with kStopped; a file that no encoding reads (or that
// cannot be read at all) is kUnreadableText.
template <typename AttemptFor>
auto ReadInFirstEncoding(const std::filesystem::path& path, std::span<const Encoding> order,
                         const std::stop_token& stop, AttemptFor attempt_for)
    -> Result<decltype(std::move(attempt_for(Encoding::kUtf8)).Take())> {
  for (const Encoding encoding : order) {
    auto attempt = attempt_for(encoding);
    bool decodes = true;
    const core::PiecesRead read = core::ReadFileInPieces(
        path,
        [&](std::string_view piece, bool last) {
          decodes = attempt.Decode(piece, last);
          return decodes;
        },
        stop);
    if (read == core::PiecesRead::kStopped)
      return {.outcome = Outcome::kStopped};
    const Decoded decoded =
        read == core::PiecesRead::kRead && decodes ? attempt.Finish() : Decoded::kNotRead;
    if (decoded == Decoded::kRead)
      return {.value = std::move(attempt).Take()};
    if (decoded == Decoded::kTooManyCharacters)
      return {.outcome = Outcome::kTooManyCharacters};
    if (attempt.utf16_by_mark())
      break;
  }
  return {.outcome = Outcome::kUnreadableText};
}

}  // namespace qevra::formats
