// jobs/docx_common.h
//
// What the Word reader and writer share: the caps of a document, which both keep (the
// writer never makes a document that the reader would refuse), and the characters that
// XML 1.0 can carry.
#pragma once

#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace qevra::jobs {

// Paragraphs of one document, text-box and table-cell paragraphs included. An empty
// paragraph costs the reader one empty string (32 bytes), so the cap bounds its memory
// to a few megabytes; an encryption input over 2000 characters fails anyway, and an an_
// file has as many paragraphs as the document it came from.
inline constexpr std::size_t kMaxDocxParagraphs = 100'000;

// Bytes of the main part once inflated, whatever the archive claims.
inline constexpr std::uint64_t kDocxMainPartCap = std::uint64_t{64} << 20;

// Bytes (UTF-8) of the text of all paragraphs together. The largest an_ file holds
// 400,000 digits (2000 one-character paragraphs of one 200-digit block each).
inline constexpr std::size_t kMaxDocxTextBytes = std::size_t{8} << 20;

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

struct ZipErrorHolder {
  ZipErrorHolder() { zip_error_init(&error); }
  ZipErrorHolder(const ZipErrorHolder&) = delete;
  ZipErrorHolder& operator=(const ZipErrorHolder&) = delete;
  ~ZipErrorHolder() { zip_error_fini(&error); }
  zip_error_t error;
};

}  // namespace docx_detail
}  // namespace qevra::jobs
