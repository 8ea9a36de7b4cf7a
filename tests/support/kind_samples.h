// tests/support/kind_samples.h
//
// Each file kind's test sample, kept under the row's suffix by tests/kinds/<kind>_samples.cc
// (tests/kinds/txt_samples.cc for the row of ".txt"). The tests of a behaviour every kind
// shares loop over the table of kinds and take each row's sample from here; a row without
// one fails them, naming the file to add.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/file_kinds.h"
#include "formats/outcome.h"
#include "tests/support/kind_registry.h"

namespace qevra::testing {

struct KindSample {
  // A small valid input of the kind, and the texts of its units as the row's reader
  // finds them, in reading order. Each text is at most 18 characters (one block), so a
  // rotation number 200 apart writes the same digits.
  std::string bytes;
  std::vector<std::u16string> texts;
  // Bytes that the kind cannot read, and what they give: encrypted, the outcome of an
  // input that cannot be read at all (a FIFO, a folder, a file without read permission
  // give it too); decrypted as an an_ file, `unreadable_an_outcome`.
  std::string unreadable;
  formats::Outcome unreadable_outcome = formats::Outcome::kDone;
  formats::Outcome unreadable_an_outcome = formats::Outcome::kReadError;
  // The an_ file ends with its digits (a text file's one unit is the whole file): the line
  // ends an editor adds when it saves are dropped after them, not read as digits.
  bool digits_end_the_file = false;
};

using KindSamples = KindRegistry<KindSample>;

// The row's suffix in UTF-8 (".xlsx"), for file names and failure messages.
std::string SuffixOf(const formats::FileKindRow& row);

// The sample of `row`; null when the row has none, after a failure of the running test
// that names the row and the file that adds its sample.
const KindSample* SampleOf(const formats::FileKindRow& row);

// What `row`'s writer writes for `shape` with `texts`, collected into bytes; nothing when
// the writer fails.
std::optional<std::string> WrittenBy(const formats::FileKindRow& row,
                                     const formats::FileUnits& shape,
                                     std::vector<std::u16string> texts, formats::Output output);

// `bytes` read as an an_ file of `row`'s kind, as decryption and the self-check read one
// (from a file of a temporary folder); nothing when the row refuses them.
std::optional<formats::FileUnits> ReadAsAnFile(const formats::FileKindRow& row,
                                               std::string_view bytes);

}  // namespace qevra::testing
