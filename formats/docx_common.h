// formats/docx_common.h
//
// What the Word reader and writer share: the caps of a document, which both keep (the
// writer never makes a document that the reader would refuse), the count of markup that
// checks two of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "formats/open_xml_package.h"

namespace qevra::formats {

// Paragraphs of one document, text-box and table-cell paragraphs included. An empty
// paragraph costs the reader one empty string (32 bytes), so the cap bounds its memory
// to a few megabytes; an encryption input over 2000 characters fails anyway, and an an_
// file has as many paragraphs as the document it came from.
inline constexpr std::size_t kMaxDocxParagraphs = 100'000;

// Bytes of the main part once inflated, together with the parts it imports (w:altChunk)
// and their relationships, whatever the archive claims. The largest main part of an an_
// file is about 1.1 MB: 400,000 digits, about 54 bytes of markup around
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

// The markup caps above, as the package module takes them.
inline constexpr open_xml::MarkupCaps kDocxMarkup = {
    .elements = kMaxDocxElements,
    .attributes = kMaxDocxAttributes,
    .attributes_per_element = kMaxDocxAttributesPerElement};

}  // namespace qevra::formats
