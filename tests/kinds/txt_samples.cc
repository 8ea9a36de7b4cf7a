// tests/kinds/txt_samples.cc
//
// The text kind's sample: two lines with a CR LF between them, read as one unit with a
// line feed; and a file that ends on a lead byte with no trail byte, which none of the
// encodings reads.
#include "tests/support/kind_samples.h"

namespace qevra::testing {
namespace {

const bool kAdded = KindSamples::Instance().Add(
    u".txt", {.bytes = "\xE7\x9F\xAD\xE3\x81\x84\xE6\x9C\xAC\xE6\x96\x87\r\nline two",  // 短い本文
              .texts = {u"短い本文\nline two"},
              .unreadable = "text\x81",
              .unreadable_outcome = formats::Outcome::kUnreadableText,
              .unreadable_an_outcome = formats::Outcome::kOtherFailure,
              .digits_end_the_file = true});

}  // namespace
}  // namespace qevra::testing
