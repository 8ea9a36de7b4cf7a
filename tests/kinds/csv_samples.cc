// tests/kinds/csv_samples.cc
//
// The CSV kind's sample: a header row, a row of data and a row whose first cell is
// missing and whose second holds a quoted comma; and a table that ends inside a quote.
#include "tests/support/kind_samples.h"

namespace qevra::testing {
namespace {

const bool kAdded =
    KindSamples::Instance().Add(u".csv", {.bytes = "\xE5\x90\x8D\xE5\x89\x8D,age\r\n"  // 名前
                                                   "\xE5\xB1\xB1\xE7\x94\xB0,42\r\n"   // 山田
                                                   ",\"a,b\"\r\n",
                                          .texts = {u"名前", u"age", u"山田", u"42", u"a,b"},
                                          .unreadable = "a,\"b\r\nc,d\r\n",
                                          .unreadable_outcome = formats::Outcome::kUnreadableText,
                                          .unreadable_an_outcome = formats::Outcome::kReadError});

}  // namespace
}  // namespace qevra::testing
