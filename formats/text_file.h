// formats/text_file.h
//
// Reading and writing .txt files for the jobs: the encoding fallback, line-end
// unification and the byte-order mark rules.
//
// No Qt. Safe to call from any thread.
#pragma once

#include <cstddef>
#include <filesystem>
#include <limits>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>

#include "formats/outcome.h"
#include "formats/system_text.h"
#include "formats/text_codecs.h"

namespace qevra::formats {

// CR LF and a lone CR each become one LF.
std::u16string UnifyLineEnds(std::u16string_view text);

// Decodes `path` with the first encoding of `order` that decodes all of it without any
// error, then unifies line ends. A UTF-8 byte-order mark stays as U+FEFF. A file that
// starts with a UTF-16 byte-order mark is read as UTF-16 only (FileDecoder), the mark not
// part of the text, and is unreadable text when it does not decode. The file is read
// in pieces, once for each encoding tried, and at most `character_limit` + 1 characters of
// it are kept: memory does not grow with the file's size, only with the limit.
// kUnreadableText when the file cannot be opened or no encoding reads it;
// kTooManyCharacters when the first encoding that reads it gives more than
// `character_limit` characters (code points); kStopped when `stop` was requested before
// a piece after the first (a file of one piece is always read).
[[nodiscard]] Result<std::u16string> ReadTextForEncryption(
    const std::filesystem::path& path, std::span<const Encoding> order,
    std::size_t character_limit = std::numeric_limits<std::size_t>::max(),
    const std::stop_token& stop = {});

// The largest an_ text file that is read. The largest one the program writes is 44,603
// bytes: a byte-order mark and 223 blocks of 200 digits, for 2000 characters beyond
// U+FFFF (4000 UTF-16 units in chunks of 18); the text-entry tool's has no mark.
inline constexpr std::size_t kAnTextFileCap = std::size_t{1} << 20;

// Reads an an_ text file: UTF-8, a byte-order mark at the start skipped, line ends
// unified. kReadError when the file cannot be opened or read, or holds more than
// kAnTextFileCap bytes (refused before it is read); kOtherFailure when it is not valid
// UTF-8.
[[nodiscard]] Result<std::u16string> ReadAnTextFile(const std::filesystem::path& path);

// The bytes of `text` in UTF-8, after an optional byte-order mark. Returns nullopt when
// the text holds a lone surrogate.
std::optional<std::string> Utf8Bytes(std::u16string_view text, bool byte_order_mark);

}  // namespace qevra::formats
