// bench/cipher_bench.cc
//
// Speed of the digit cipher: a 2000-character Japanese unit (112 blocks) encoded,
// decoded (plain, and checked as decryption does: every block encoded again and compared),
// and both; and one 18-character block each way.
#include <cstddef>
#include <string>
#include <string_view>

#include <benchmark/benchmark.h>

#include "cipher/block_codec.h"
#include "cipher/unit_codec.h"

namespace {

using qevra::cipher::DecodeBlock;
using qevra::cipher::DecodeUnit;
using qevra::cipher::DecodeUnitChecked;
using qevra::cipher::EncodeBlock;
using qevra::cipher::EncodeUnit;

constexpr int kTobisu = 37;
constexpr int kRtnum = 512;

// Japanese prose with kana, kanji, punctuation and a line feed, repeated to `length`.
std::u16string JapaneseText(std::size_t length) {
  constexpr std::u16string_view kSample =
      u"吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。\n"
      u"何でも薄暗いじめじめした所でニャーニャー泣いていた事だけは記憶している。";
  std::u16string text;
  while (text.size() < length) {
    text += kSample;
  }
  text.resize(length);
  return text;
}

void BM_EncodeUnit2000(benchmark::State& state) {
  const std::u16string unit = JapaneseText(2000);
  for (auto _ : state) {
    benchmark::DoNotOptimize(EncodeUnit(unit, kTobisu, kRtnum));
  }
  state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_EncodeUnit2000);

void BM_DecodeUnit2000(benchmark::State& state) {
  const std::string digits = EncodeUnit(JapaneseText(2000), kTobisu, kRtnum);
  for (auto _ : state) {
    benchmark::DoNotOptimize(DecodeUnit(digits, kTobisu, kRtnum));
  }
  state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_DecodeUnit2000);

// What decryption pays per unit: the decode and one more encode, to check the digits.
void BM_DecodeUnitChecked2000(benchmark::State& state) {
  const std::string digits = EncodeUnit(JapaneseText(2000), kTobisu, kRtnum);
  for (auto _ : state) {
    benchmark::DoNotOptimize(DecodeUnitChecked(digits, kTobisu, kRtnum));
  }
  state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_DecodeUnitChecked2000);

// The figure to watch: one encode plus one decode of a 2000-character unit.
void BM_EncodeDecodeUnit2000(benchmark::State& state) {
  const std::u16string unit = JapaneseText(2000);
  for (auto _ : state) {
    const std::string digits = EncodeUnit(unit, kTobisu, kRtnum);
    benchmark::DoNotOptimize(DecodeUnit(digits, kTobisu, kRtnum));
  }
  state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_EncodeDecodeUnit2000);

void BM_EncodeBlock18(benchmark::State& state) {
  const std::u16string chunk = JapaneseText(18);
  for (auto _ : state) {
    benchmark::DoNotOptimize(EncodeBlock(chunk, kTobisu));
  }
}
BENCHMARK(BM_EncodeBlock18);

void BM_DecodeBlock18(benchmark::State& state) {
  const std::string block = EncodeBlock(JapaneseText(18), kTobisu);
  for (auto _ : state) {
    benchmark::DoNotOptimize(DecodeBlock(block, kTobisu));
  }
}
BENCHMARK(BM_DecodeBlock18);

}  // namespace
