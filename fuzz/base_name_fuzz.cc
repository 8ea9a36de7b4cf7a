// fuzz/base_name_fuzz.cc
//
// BaseName on arbitrary UTF-16 stems (lone surrogates included), checked against a
// plain search written here: of the places where "an_" starts, the first one from which
// one or more characters other than a line feed reach "_", four decimal digits (general
// category Nd), "-" and two decimal digits; the nearest such tail gives the shortest
// match. A base name always ends with "_" and stands in the stem right after "an_".
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include "fuzz/fuzz_support.h"
#include "jobs/output_names.h"

namespace {

struct CodePoint {
  UChar32 value;
  std::size_t begin;  // index of its first code unit in the stem
  std::size_t end;    // one past its last code unit
};

std::vector<CodePoint> Split(const std::u16string& stem) {
  std::vector<CodePoint> points;
  const auto length = static_cast<int32_t>(stem.size());
  for (int32_t i = 0; i < length;) {
    const int32_t begin = i;
    UChar32 c;
    U16_NEXT(stem.data(), i, length, c);
    points.push_back({c, static_cast<std::size_t>(begin), static_cast<std::size_t>(i)});
  }
  return points;
}

bool IsDigit(UChar32 c) {
  return u_charType(c) == U_DECIMAL_DIGIT_NUMBER;
}

// "_dddd-dd" at points[at].
bool TailAt(const std::vector<CodePoint>& p, std::size_t at) {
  if (at + 8 > p.size() || p[at].value != u'_' || p[at + 5].value != u'-') {
    return false;
  }
  for (const std::size_t i : {1u, 2u, 3u, 4u, 6u, 7u}) {
    if (!IsDigit(p[at + i].value)) {
      return false;
    }
  }
  return true;
}

std::optional<std::u16string> ExpectedBaseName(const std::u16string& stem) {
  const std::vector<CodePoint> p = Split(stem);
  for (std::size_t start = 0; start + 3 <= p.size(); ++start) {
    if (p[start].value != u'a' || p[start + 1].value != u'n' || p[start + 2].value != u'_') {
      continue;
    }
    // The characters between "an_" and the tail: at least one, no line feed.
    for (std::size_t tail = start + 4; tail < p.size(); ++tail) {
      if (p[tail - 1].value == u'\n') {
        break;
      }
      if (TailAt(p, tail)) {
        const std::size_t from = p[start + 3].begin;
        return stem.substr(from, p[tail].end - from);
      }
    }
  }
  return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::u16string stem = qevra::fuzz::AsUtf16(data, size);
  const std::optional<std::u16string> base = qevra::jobs::BaseName(stem);
  QEVRA_FUZZ_CHECK(base == ExpectedBaseName(stem));
  if (base) {
    QEVRA_FUZZ_CHECK(base->size() >= 2);
    QEVRA_FUZZ_CHECK(base->back() == u'_');
    QEVRA_FUZZ_CHECK(stem.find(u"an_" + *base) != std::u16string::npos);
  }
  return 0;
}
