// tests/support/kind_samples.cc
#include "tests/support/kind_samples.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace qevra::testing {

// Each UTF-16 unit below 0x80 is copied as is and any other becomes '?', so the result is always
// ASCII: ".xlsx" comes out unchanged, while a suffix with one accented letter gets one '?' in its
// place.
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
    // The suffix's leading character (its dot) is cut to name the file, so ".txt" names
    // tests/kinds/txt_samples.cc; an empty suffix starts at 0 so substr never starts past its end.
    ADD_FAILURE() << "the row of \"" << suffix << "\" has no test sample: add tests/kinds/"
                  << suffix.substr(suffix.empty() ? 0 : 1)
                  << "_samples.cc, which adds a KindSample under u\"" << suffix
                  << "\" (see tests/support/kind_samples.h)";
  }
  return sample;
}

std::optional<std::string> WrittenBy(const formats::FileKindRow& row,
                                     const formats::FileUnits& shape,
                                     std::vector<std::u16string> texts, formats::Output output) {
  std::string bytes;
  // The sink appends each piece and always returns true, so a false result here comes from the
  // writer itself, never from collecting.
  const bool written = row.write(shape, std::move(texts), output, [&bytes](std::string_view piece) {
    bytes += piece;
    return true;
  });
  if (!written) {
    return std::nullopt;
  }
  return bytes;
}

std::optional<formats::FileUnits> ReadAsAnFile(const formats::FileKindRow& row,
                                               std::string_view bytes) {
  // The folder lives only for this call, so the read must be complete before it returns and the
  // folder is removed.
  const testing_support::TempDir dir;
  formats::Result<formats::FileUnits> read =
      row.read_an_file(testing_support::WriteFile(dir, "an" + SuffixOf(row), bytes), {});
  if (!read.ok()) {
    return std::nullopt;
  }
  return std::move(read.value);
}

}  // namespace qevra::testing
