// formats/text_file.cc
//
// The text reader for encryption (the encodings tried in turn, line ends unified as the
// pieces come, the character limit kept while reading) and the an_ text file's reader.
#include "formats/text_file.h"

#include <algorithm>
#include <optional>
#include <system_error>

#include "core/file_bytes.h"
#include "formats/encoding_fallback.h"
#include "formats/text_codecs.h"

namespace qevra::formats {
namespace {

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// UnifyLineEnds without a second copy of the text: the result is never longer.
void UnifyLineEndsInPlace(std::u16string& text) {
  std::size_t out = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\r') {
      if (i + 1 < text.size() && text[i + 1] == u'\n')
        ++i;
      text[out++] = u'\n';
    } else {
      text[out++] = text[i];
    }
  }
  text.resize(out);
}

// Decoded text as it comes in, line ends unified across pieces, kept up to a number of
// characters; past it only counted.
class LimitedText {
 public:
  explicit LimitedText(std::size_t limit) : limit_(limit) {}

  void Append(std::u16string_view units) {
    for (const char16_t c : units) {
      if (after_cr_) {
        after_cr_ = false;
        if (c == u'\n')
          continue;  // the LF of a CR LF
      }
      if (c == u'\r') {
        after_cr_ = true;
        Keep(u'\n');
      } else {
        Keep(c);
      }
    }
  }

  bool over_limit() const { return characters_.count() > limit_; }
  std::u16string Take() && { return std::move(text_); }

 private:
  void Keep(char16_t c) {
    characters_.Add(c);
    if (characters_.count() <= limit_)
      text_.push_back(c);
  }

  std::size_t limit_;
  CodePointCounter characters_;
  bool after_cr_ = false;
  std::u16string text_;
};

// The text of a file read in one encoding.
class TextAttempt {
 public:
  TextAttempt(Encoding encoding, std::size_t character_limit)
      : decoder_(encoding), text_(character_limit) {}

  bool Decode(std::string_view piece, bool last) {
    decoded_.clear();
    if (!decoder_.Decode(piece, last, decoded_))
      return false;
    text_.Append(decoded_);
    return true;
  }

  bool utf16_by_mark() const { return decoder_.utf16_by_mark(); }
  Decoded Finish() const {
    return text_.over_limit() ? Decoded::kTooManyCharacters : Decoded::kRead;
  }
  std::u16string Take() && { return std::move(text_).Take(); }

 private:
  FileDecoder decoder_;
  LimitedText text_;
  std::u16string decoded_;  // one piece's
};

}  // namespace

std::u16string UnifyLineEnds(std::u16string_view text) {
  std::u16string out(text);
  UnifyLineEndsInPlace(out);
  return out;
}

Result<std::u16string> ReadTextForEncryption(const std::filesystem::path& path,
                                             std::span<const Encoding> order,
                                             std::size_t character_limit,
                                             const std::stop_token& stop) {
  return ReadInFirstEncoding(path, order, stop, [character_limit](Encoding encoding) {
    return TextAttempt(encoding, character_limit);
  });
}

Result<std::u16string> ReadAnTextFile(const std::filesystem::path& path) {
  const std::optional<std::string> bytes = core::ReadFileBytesWithin(path, kAnTextFileCap);
  if (!bytes)
    return {.outcome = Outcome::kReadError};
  std::string_view content = *bytes;
  if (content.starts_with(kUtf8ByteOrderMark))
    content.remove_prefix(kUtf8ByteOrderMark.size());
  std::optional<std::u16string> text = DecodeText(content, Encoding::kUtf8);
  if (!text)
    return {.outcome = Outcome::kOtherFailure};
  UnifyLineEndsInPlace(*text);
  return {.value = std::move(*text)};
}

std::optional<std::string> Utf8Bytes(std::u16string_view text, bool byte_order_mark) {
  std::string utf8(byte_order_mark ? kUtf8ByteOrderMark : std::string_view());
  // An an_ file's digits are ASCII: their bytes are their code units.
  if (std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x80; })) {
    utf8.append(text.begin(), text.end());
    return utf8;
  }
  const std::optional<std::string> encoded = EncodeText(text, Encoding::kUtf8);
  if (!encoded)
    return std::nullopt;
  utf8 += *encoded;
  return utf8;
}

}  // namespace qevra::formats
