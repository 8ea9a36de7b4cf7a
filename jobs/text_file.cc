// jobs/text_file.cc
#include "jobs/text_file.h"

#include <optional>
#include <system_error>

#include "jobs/file_bytes.h"

namespace qevra::jobs {
namespace {

// The UTF-8 byte-order mark: ReadAnTextFile strips it when present, and Utf8Bytes prefixes it on
// request.
constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// UnifyLineEnds without a second copy of the text: the result is never longer.
void UnifyLineEndsInPlace(std::u16string& text) {
  // out never passes i, so each write lands on a unit already read; for example, "a\r\nb\rc" (6
  // units) becomes "a\nb\nc" (5 units).
  std::size_t out = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\r') {
      // A CR followed by LF is one line end, so the LF is skipped; a lone CR also becomes LF.
      if (i + 1 < text.size() && text[i + 1] == u'\n')
        ++i;
      text[out++] = u'\n';
    } else {
      text[out++] = text[i];
    }
  }
  text.resize(out);
}

}  // namespace

std::u16string UnifyLineEnds(std::u16string_view text) {
  std::u16string out(text);
  UnifyLineEndsInPlace(out);
  return out;
}

std::u16string ToPlatformLineEnds(std::u16string_view text) {
#ifdef _WIN32
  std::u16string out;
  out.reserve(text.size());
  // Every LF gains a CR in front, and a CR already present is kept, so "\r\n" here yields
  // "\r\r\n".
  for (const char16_t c : text) {
    if (c == u'\n')
      out.push_back(u'\r');
    out.push_back(c);
  }
  return out;
#else
  return std::u16string(text);
#endif
}

Result<std::u16string> ReadTextForEncryption(const std::filesystem::path& path,
                                             std::span<const Encoding> order) {
  // The bytes are read once; decoding them again in each encoding is the same as opening
  // the file again for each attempt.
  const std::optional<std::string> bytes = ReadFileBytes(path);
  if (!bytes)
    return {.outcome = Outcome::kUnreadableText};
  // The encodings are tried in the given order and the first that decodes wins, so the order
  // decides the text. An empty order, or a failed read, gives kUnreadableText.
  for (const Encoding encoding : order) {
    std::optional<std::u16string> text = DecodeText(*bytes, encoding);
    if (!text)
      continue;
    UnifyLineEndsInPlace(*text);
    return {.value = std::move(*text)};
  }
  return {.outcome = Outcome::kUnreadableText};
}

Result<std::u16string> ReadAnTextFile(const std::filesystem::path& path) {
  const std::optional<std::string> bytes = ReadFileBytes(path);
  if (!bytes)
    return {.outcome = Outcome::kReadError};
  std::string_view content = *bytes;
  if (content.starts_with(kUtf8ByteOrderMark))
    content.remove_prefix(kUtf8ByteOrderMark.size());
  // The outcomes here differ from ReadTextForEncryption's: a failed read is kReadError and invalid
  // UTF-8 is kOtherFailure. The mark is optional.
  std::optional<std::u16string> text = DecodeText(content, Encoding::kUtf8);
  if (!text)
    return {.outcome = Outcome::kOtherFailure};
  UnifyLineEndsInPlace(*text);
  return {.value = std::move(*text)};
}

std::optional<std::string> Utf8Bytes(std::u16string_view text, bool byte_order_mark) {
  std::optional<std::string> utf8 = EncodeText(text, Encoding::kUtf8);
  if (!utf8)
    return std::nullopt;
  // The mark goes in only after encoding succeeds, so a failed encode returns nullopt rather than
  // a bare mark.
  if (byte_order_mark)
    utf8->insert(0, kUtf8ByteOrderMark);
  return utf8;
}

}  // namespace qevra::jobs
