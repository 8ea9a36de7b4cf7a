// fuzz/text_decode_fuzz.cc
//
// The strict text decoders on arbitrary bytes, in all five encodings: whatever decodes
// must encode again and decode to the same text (and, for UTF-8 and UTF-16, to the same
// bytes). Then the same bytes as a file through ReadTextForEncryption, under both
// variants' orders of encodings, and ReadAnTextFile: each must give exactly what the
// first encoding that decodes the bytes gives (UTF-16 alone, after its byte-order mark,
// when the bytes start with one), line ends unified, or fail when none does. The stream decoder,
// given the bytes in pieces cut where the input says, gives what DecodeText gives; and the
// reader under a small character limit keeps to it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "formats/outcome.h"
#include "formats/text_codecs.h"
#include "formats/text_file.h"
#include "fuzz/fuzz_support.h"

namespace {

using qevra::formats::DecodeText;
using qevra::formats::EncodeText;
using qevra::formats::Encoding;
using qevra::formats::Outcome;
using qevra::formats::Result;
using qevra::formats::UnifyLineEnds;

constexpr std::array kEncodings = {Encoding::kUtf8, Encoding::kShiftJis, Encoding::kCp932,
                                   Encoding::kUtf16Le, Encoding::kUtf16Be};
constexpr std::array kSingleFileOrder = {Encoding::kUtf8, Encoding::kShiftJis, Encoding::kCp932};
constexpr std::array kBatchOrder = {Encoding::kCp932, Encoding::kShiftJis, Encoding::kUtf8};

std::optional<std::u16string> ExpectedRead(std::string_view bytes,
                                           std::span<const Encoding> order) {
  if (const std::optional<Encoding> utf16 = qevra::formats::Utf16ByteOrderMark(bytes)) {
    const std::optional<std::u16string> text = DecodeText(bytes.substr(2), *utf16);
    return text ? std::optional(UnifyLineEnds(*text)) : std::nullopt;
  }
  for (const Encoding encoding : order) {
    if (const std::optional<std::u16string> text = DecodeText(bytes, encoding)) {
      return UnifyLineEnds(*text);
    }
  }
  return std::nullopt;
}

void CheckRead(const std::filesystem::path& file, std::string_view bytes,
               std::span<const Encoding> order) {
  const Result<std::u16string> read = qevra::formats::ReadTextForEncryption(file, order);
  const std::optional<std::u16string> expected = ExpectedRead(bytes, order);
  if (expected) {
    QEVRA_FUZZ_CHECK(read.ok());
    QEVRA_FUZZ_CHECK(read.value == *expected);
  } else {
    QEVRA_FUZZ_CHECK(read.outcome == Outcome::kUnreadableText);
  }
  constexpr std::size_t kLimit = 20;
  const Result<std::u16string> limited = qevra::formats::ReadTextForEncryption(file, order, kLimit);
  if (!expected) {
    QEVRA_FUZZ_CHECK(limited.outcome == Outcome::kUnreadableText);
  } else if (qevra::formats::CountCodePoints(*expected) > kLimit) {
    QEVRA_FUZZ_CHECK(limited.outcome == Outcome::kTooManyCharacters);
  } else {
    QEVRA_FUZZ_CHECK(limited.ok());
    QEVRA_FUZZ_CHECK(limited.value == *expected);
  }
}

// Decodes `bytes` in pieces whose lengths come from `cuts` in turn (1 to 8 bytes each).
std::optional<std::u16string> DecodeInPieces(std::string_view bytes, Encoding encoding,
                                             std::string_view cuts) {
  qevra::formats::StreamDecoder decoder(encoding);
  std::u16string out;
  std::size_t i = 0;
  do {
    const std::size_t length =
        cuts.empty() ? bytes.size() : 1 + static_cast<unsigned char>(cuts[i++ % cuts.size()]) % 8;
    const std::string_view piece = bytes.substr(0, length);
    bytes.remove_prefix(piece.size());
    if (!decoder.Decode(piece, bytes.empty(), out)) {
      return std::nullopt;
    }
  } while (!bytes.empty());
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = qevra::fuzz::AsChars(data, size);
  for (const Encoding encoding : kEncodings) {
    const std::optional<std::u16string> text = DecodeText(bytes, encoding);
    QEVRA_FUZZ_CHECK(DecodeInPieces(bytes, encoding, bytes.substr(0, 16)) == text);
    if (!text) {
      continue;
    }
    const std::optional<std::string> encoded = EncodeText(*text, encoding);
    QEVRA_FUZZ_CHECK(encoded.has_value());
    QEVRA_FUZZ_CHECK(DecodeText(*encoded, encoding) == text);
    if (encoding == Encoding::kUtf16Le || encoding == Encoding::kUtf16Be) {
      QEVRA_FUZZ_CHECK(*encoded == bytes);
    }
    if (encoding == Encoding::kUtf8) {
      QEVRA_FUZZ_CHECK(*encoded == bytes);
      QEVRA_FUZZ_CHECK(qevra::formats::Utf16ToUtf8(*text) == *encoded);
      QEVRA_FUZZ_CHECK(qevra::formats::Utf8ToUtf16(bytes) == text);
    }
  }

  const std::filesystem::path file = qevra::fuzz::WriteTempFile("input.txt", bytes);
  CheckRead(file, bytes, kSingleFileOrder);
  CheckRead(file, bytes, kBatchOrder);

  std::string_view content = bytes;
  if (content.starts_with("\xEF\xBB\xBF")) {
    content.remove_prefix(3);
  }
  const std::optional<std::u16string> an_text = DecodeText(content, Encoding::kUtf8);
  const Result<std::u16string> an_read = qevra::formats::ReadAnTextFile(file);
  if (an_text) {
    QEVRA_FUZZ_CHECK(an_read.ok());
    QEVRA_FUZZ_CHECK(an_read.value == UnifyLineEnds(*an_text));
  } else {
    QEVRA_FUZZ_CHECK(an_read.outcome == Outcome::kOtherFailure);
  }
  return 0;
}
