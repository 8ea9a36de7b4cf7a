// tests/kinds/pptx_samples.cc
//
// The PowerPoint kind's sample: a deck of two slides, a title and a sentence on the first
// and speaker notes on the second; and a file with the suffix that is no package at all.
#include "tests/formats/pptx_decks.h"
#include "tests/support/kind_samples.h"

namespace qevra::testing {
namespace {

using namespace formats::pptx_decks;

std::string SmallDeck() {
  return DeckBytes(
             {.slides = {{.shapes = Sp(2, P("\xE8\xA6\x8B\xE7\xA9\x8D\xE6\x9B\xB8") +  // 見積書
                                              P("total 1,200"))},
                         {.shapes = Sp(2, P("two")), .notes = Sp(2, P("notes"))}}})
      .value_or("");
}

const bool kAdded =
    KindSamples::Instance().Add(u".pptx", {.bytes = SmallDeck(),
                                           .texts = {u"見積書", u"total 1,200", u"two", u"notes"},
                                           .unreadable = "This is plain text, not a package.",
                                           .unreadable_outcome = formats::Outcome::kWordReadError,
                                           .unreadable_an_outcome = formats::Outcome::kReadError});

}  // namespace
}  // namespace qevra::testing
