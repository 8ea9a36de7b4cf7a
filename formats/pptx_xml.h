// formats/pptx_xml.h
//
// The one walk over a presentation part that both reads its units and writes it again:
// what a paragraph is, which paragraphs are units, what is skipped and what is left out
// are decided in one place, so the writer puts the i-th text where the reader found the
// i-th unit. Internal to the PowerPoint kind.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace qevra::formats::pptx {

enum class PartRole {
  kSlide,        // a slide or a notes slide: every paragraph with text is a unit
  kMaster,       // a master or layout: placeholder prompts are emptied, not units
  kDiagramData,  // a SmartArt diagram's data: every paragraph with text is a unit
  kOther,        // the presentation, themes, properties: no units, paragraphs emptied
};

// What reading a part found.
struct PartScan {
  std::vector<std::u16string> units;
  // The diagrams of the part: the relationship id of each one's data part, and how many of
  // the part's own units come before it.
  struct Diagram {
    std::string data_id;
    std::size_t before = 0;
  };
  std::vector<Diagram> diagrams;
  std::vector<std::string> layout_ids;  // a master's layouts, in order
  std::size_t paragraphs = 0;
  std::size_t text_units = 0;  // UTF-16 code units of the units
  bool equations = false;
  bool too_much_text = false;  // the units passed the text cap: the scan stopped there
};

// Reads `xml` as a part of `role`; nothing when it does not parse within the caps.
std::optional<PartScan> ScanPart(std::string_view xml, PartRole role, std::size_t text_cap,
                                 const std::stop_token& stop);

// Writes `xml` again as a part of `role`, its j-th unit holding texts[j] in one run, a
// break at each line end. Nothing when it does not parse, the count of units differs, or
// a text holds a character XML cannot carry.
std::optional<std::string> RewritePart(std::string_view xml, PartRole role,
                                       std::span<const std::u16string* const> texts);

}  // namespace qevra::formats::pptx
