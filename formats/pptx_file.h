// formats/pptx_file.h
//
// PowerPoint presentations (.pptx, and slide shows and templates under that name):
// reading every paragraph of text, and writing the same deck again with other texts in
// those paragraphs.
//
// A unit is one paragraph with text: its runs, its fields' shown text and a line break for
// each break, joined. Units come slide by slide in the presentation's order (hidden
// slides too), each slide's shape tree in document order (tables cell by cell, groups
// within groups, a SmartArt diagram's data at its place, the fallback of alternate
// content), then its speaker notes; after every slide the text boxes and custom prompts
// of the masters and layouts. Paragraphs with no text or made of slide-number and date
// fields alone are not units and stay as they are.
//
// The writer builds a new package from the parts it read and knows: slides, notes,
// layouts, masters, themes, presentation properties, SmartArt data and the media that
// kept shapes show (copied as stored, never inflated). Thumbnails, document properties,
// comments, charts, embedded objects, SmartArt drawing caches, alternative text,
// hyperlinks, slide and section names, custom shows, embedded fonts, ink, tags and custom
// XML are left out, and the prompts of master and layout placeholders are emptied.
//
// No Qt. Safe to call from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace qevra::formats {

// Slides of one presentation, and paragraphs of all its parts together.
inline constexpr std::size_t kMaxPptxSlides = 4'096;
inline constexpr std::size_t kMaxPptxParagraphs = 100'000;
// UTF-16 code units of all units together.
inline constexpr std::size_t kMaxPptxTextUnits = std::size_t{8} << 20;
// Bytes inflated: the presentation part, each slide-like part, and all XML together.
inline constexpr std::uint64_t kPptxPresentationPartCap = std::uint64_t{4} << 20;
inline constexpr std::uint64_t kPptxPartCap = std::uint64_t{32} << 20;
inline constexpr std::uint64_t kPptxBudget = std::uint64_t{128} << 20;

enum class PptxStatus {
  kRead,
  kUnreadable,   // not a presentation, malformed, hostile or over a cap
  kOleFile,      // a password-protected presentation or an old .ppt under this name
  kEquations,    // holds equations, whose fallback pictures show them
  kTooMuchText,  // more than kMaxPptxTextUnits
  kStopped,
};

// What the writer needs of the original: opaque outside the kind.
struct PptxLayout;

struct PptxRead {
  PptxStatus status = PptxStatus::kUnreadable;
  std::vector<std::u16string> texts;  // the units in reading order
  std::shared_ptr<const PptxLayout> layout;
};

// Reads the presentation at `path`, or held in `bytes` (which must outlive the layout).
// A stop request ends the read soon after it is made, with kStopped.
PptxRead ReadPptx(const std::filesystem::path& path, const std::stop_token& stop = {});
PptxRead ReadPptxFromBytes(std::string_view bytes, const std::stop_token& stop = {});

// The bytes of the deck `layout` came from with texts[i] in the place of unit i, in one
// run with a break at each line end. The original is opened again for its media. Nothing
// when the texts do not match the units, a text holds a character XML cannot carry, or
// the original cannot be copied.
std::optional<std::string> BuildPptx(const PptxLayout& layout,
                                     std::span<const std::u16string> texts);

// The same bytes, given to `out` in pieces as they are made; false when BuildPptx would
// give nothing or `out` refused a piece.
bool WritePptx(const PptxLayout& layout, std::span<const std::u16string> texts,
               const std::function<bool(std::string_view)>& out);

}  // namespace qevra::formats
