// formats/docx_common.h
//
// What the Word reader and writer share: the caps of a document, which both keep (the
// writer never makes a document that the reader would refuse), the count of markup that
// checks two of them, and the characters that XML 1.0 can carry.
#pragma once

#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qevra::formats {

// Paragraphs of one document, text-box and table-cell paragraphs included. An empty
// paragraph costs the reader one empty string (32 bytes), so the cap bounds its memory
// to a few megabytes; an encryption input over 2000 characters fails anyway, and an an_
// file has as many paragraphs as the document it came from.
inline constexpr std::size_t kMaxDocxParagraphs = 100'000;

// Bytes of the main part once inflated, together with the parts it imports (w:altChunk),
// whatever the archive claims. The largest main
// part of an an_ file is about 1.1 MB: 400,000 digits, about 54 bytes of markup around
// each of at most 2000 paragraphs that are not empty, and 6 bytes for each empty one.
inline constexpr std::uint64_t kDocxMainPartCap = std::uint64_t{64} << 20;

// Bytes (UTF-8) of the text of all paragraphs together. The largest an_ file holds
// 400,000 digits (2000 one-character paragraphs of one 200-digit block each).
inline constexpr std::size_t kMaxDocxTextBytes = std::size_t{8} << 20;

// Start tags and attributes (namespace declarations included) of each part read. The
// XML parser keeps every distinct element and attribute name it meets in tables of its
// own, at some hundred bytes a name, before any handler of the reader is called; these
// caps bound that. An an_ file holds about one element per paragraph and one attribute
// per paragraph that is not empty; a real document has a few dozen attributes on its
// busiest element (the namespaces of its root).
inline constexpr std::size_t kMaxDocxElements = 1'000'000;
inline constexpr std::size_t kMaxDocxAttributes = 1'000'000;
inline constexpr std::size_t kMaxDocxAttributesPerElement = 1'000;

namespace docx_detail {

inline constexpr std::size_t kReadChunk = 64 * 1024;

// XML 1.0 Char, as one code point.
inline bool IsXmlChar(char32_t c) {
  if (c < 0x20)
    return c == 0x09 || c == 0x0A || c == 0x0D;
  if (c >= 0xD800 && c <= 0xDFFF)
    return false;
  return c != 0xFFFE && c != 0xFFFF && c <= 0x10FFFF;
}

inline void AppendUtf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Counts the start tags and attributes of the XML `bytes` without parsing it: whether
// they are within the caps. For well-formed XML the counts are exact: markup is
// recognised as the parser recognises it (comments, CDATA sections and processing
// instructions skipped, quoted attribute values skipped, "=" counted inside a start tag
// only). Where the XML is malformed the parser stops at the same place or earlier, so it
// never meets more than was counted. A DTD is refused outright, as the parser's handler
// would refuse it. UTF-16 (by byte-order mark or by its first "<") is read in code
// units; every other encoding the parser knows keeps markup in single ASCII bytes.
class MarkupCounter {
 public:
  explicit MarkupCounter(std::string_view bytes) : bytes_(bytes) {
    if (bytes.size() >= 2) {
      const auto b0 = static_cast<unsigned char>(bytes[0]);
      const auto b1 = static_cast<unsigned char>(bytes[1]);
      if ((b0 == 0xFF && b1 == 0xFE) || (b0 == '<' && b1 == 0)) {
        width_ = 2;
        little_endian_ = true;
      } else if ((b0 == 0xFE && b1 == 0xFF) || (b0 == 0 && b1 == '<')) {
        width_ = 2;
      }
    }
  }

  bool WithinCaps() {
    std::size_t elements = 0;
    std::size_t attributes = 0;
    while (position_ < bytes_.size()) {
      if (Next() != '<')
        continue;
      const char32_t kind = Peek(0);
      if (kind == '!') {
        if (Peek(1) == '-' && Peek(2) == '-') {
          SkipPast("-->");
        } else if (Peek(1) == '[') {
          SkipPast("]]>");
        } else {
          return false;  // a DTD
        }
      } else if (kind == '?') {
        SkipPast("?>");
      } else if (kind == '/') {
        SkipPast(">");
      } else {
        if (++elements > kMaxDocxElements)
          return false;
        std::size_t in_element = 0;
        char32_t quote = 0;
        while (position_ < bytes_.size()) {
          const char32_t c = Next();
          if (quote != 0) {
            quote = c == quote ? 0 : quote;
          } else if (c == '"' || c == '\'') {
            quote = c;
          } else if (c == '=') {
            if (++in_element > kMaxDocxAttributesPerElement || ++attributes > kMaxDocxAttributes)
              return false;
          } else if (c == '>') {
            break;
          }
        }
      }
    }
    return true;
  }

 private:
  // The code unit at `position`, or 0 past the end.
  char32_t At(std::size_t position) const {
    if (position + width_ > bytes_.size())
      return 0;
    const auto first = static_cast<unsigned char>(bytes_[position]);
    if (width_ == 1)
      return first;
    const auto second = static_cast<unsigned char>(bytes_[position + 1]);
    return little_endian_ ? first | (char32_t{second} << 8) : second | (char32_t{first} << 8);
  }

  char32_t Next() {
    const char32_t c = At(position_);
    position_ += width_;
    return c;
  }

  char32_t Peek(std::size_t ahead) const { return At(position_ + ahead * width_); }

  // Moves past the next `end` (ASCII), or to the end of the bytes.
  void SkipPast(std::string_view end) {
    while (position_ < bytes_.size()) {
      bool match = true;
      for (std::size_t i = 0; i < end.size() && match; ++i)
        match = Peek(i) == static_cast<char32_t>(end[i]);
      if (match) {
        position_ += end.size() * width_;
        return;
      }
      position_ += width_;
    }
  }

  std::string_view bytes_;
  std::size_t position_ = 0;
  std::size_t width_ = 1;
  bool little_endian_ = false;
};

struct ZipErrorHolder {
  ZipErrorHolder() { zip_error_init(&error); }
  ZipErrorHolder(const ZipErrorHolder&) = delete;
  ZipErrorHolder& operator=(const ZipErrorHolder&) = delete;
  ~ZipErrorHolder() { zip_error_fini(&error); }
  zip_error_t error;
};

}  // namespace docx_detail
}  // namespace qevra::formats
