// tests/kinds/docx_samples.cc
//
// The Word kind's sample: three paragraphs, the middle one empty and the last with a tab;
// and a file with the suffix that is no package at all.
#include "formats/docx_file.h"
#include "tests/support/kind_samples.h"

namespace qevra::testing {
namespace {

const std::vector<std::u16string> kParagraphs = {u"見出し", u"", u"本文\tです"};

const bool kAdded =
    KindSamples::Instance().Add(u".docx", {.bytes = formats::BuildDocx(kParagraphs).value_or(""),
                                           .texts = kParagraphs,
                                           .unreadable = "This is plain text, not a package.",
                                           .unreadable_outcome = formats::Outcome::kWordReadError,
                                           .unreadable_an_outcome = formats::Outcome::kReadError});

}  // namespace
}  // namespace qevra::testing
