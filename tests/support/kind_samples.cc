// tests/support/kind_samples.cc
#include "tests/support/kind_samples.h"

#include <gtest/gtest.h>

namespace qevra::testing {

std::string SuffixOf(const formats::FileKindRow& row) {
  std::string suffix;
  for (const char16_t c : row.suffix) {
    suffix += c < 0x80 ? static_cast<char>(c) : '?';
  }
  return suffix;
}

const KindSample* SampleOf(const formats::FileKindRow& row) {
  const KindSample* sample = KindSamples::Instance().Find(row.suffix);
  if (sample == nullptr) {
    const std::string suffix = SuffixOf(row);
    ADD_FAILURE() << "the row of \"" << suffix << "\" has no test sample: add tests/kinds/"
                  << suffix.substr(suffix.empty() ? 0 : 1)
                  << "_samples.cc, which adds a KindSample under u\"" << suffix
                  << "\" (see tests/support/kind_samples.h)";
  }
  return sample;
}

}  // namespace qevra::testing
