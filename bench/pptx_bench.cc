// bench/pptx_bench.cc
//
// The file jobs on a PowerPoint deck of 300 slides, each a line of text and one of 40
// pictures of 1 MiB (40 MiB that do not compress), next to copying the deck's zip entries
// as they are stored into a new zip. The benchmark's time is the job's; `x_copy` is how
// many entry copies that time would buy, and `peak_MiB` the process's peak resident memory
// while the jobs ran (the deck itself is built in memory first, before the count starts).
#include <zip.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include <benchmark/benchmark.h>

#include "jobs/decrypt_job.h"
#include "jobs/encrypt_job.h"
#include "tests/formats/pptx_decks.h"
#include "tests/support/process_usage.h"

namespace {

namespace fs = std::filesystem;
using namespace qevra::jobs;
using namespace qevra::formats::pptx_decks;
using Clock = std::chrono::steady_clock;
using qevra::formats::Outcome;

constexpr qevra::core::CipherParams kCipher = {.tobisu = 37, .rtnum = 512};
constexpr char kStamp[] = "2024-01-02_03-04-05";

std::string DeckWithPictures() {
  Deck deck;
  std::mt19937 random(7);
  for (int i = 0; i < 40; ++i) {
    std::string picture = PngBytes();
    picture.resize(std::size_t{1} << 20);
    for (std::size_t b = picture.size() / 2; b < picture.size(); b += 4) {
      const auto word = random();
      picture.replace(b, 4, reinterpret_cast<const char*>(&word), 4);
    }
    deck.extras.push_back(
        {.name = "ppt/media/image" + std::to_string(i) + ".png", .bytes = std::move(picture)});
  }
  for (int i = 0; i < 300; ++i) {
    deck.slides.push_back(
        {.shapes = Sp(2, P("第" + std::to_string(i) + "頁")) + Pic(3, "rIdI"),
         .links = {{.id = "rIdI",
                    .type = "image",
                    .target = "../media/image" + std::to_string(i % 40) + ".png"}}});
  }
  return DeckBytes(deck).value_or("");
}

// Every entry of `from` into a new zip at `to`, as stored.
bool CopyEntries(const fs::path& from, const fs::path& to) {
  int error = 0;
  zip_t* source = zip_open(from.c_str(), ZIP_RDONLY, &error);
  zip_t* target = zip_open(to.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  bool ok = source != nullptr && target != nullptr;
  const zip_int64_t count = ok ? zip_get_num_entries(source, 0) : 0;
  for (zip_int64_t i = 0; ok && i < count; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    zip_source_t* data = zip_source_zip(target, source, index, ZIP_FL_COMPRESSED, 0, -1);
    ok = data != nullptr && zip_file_add(target, zip_get_name(source, index, 0), data, 0) >= 0;
  }
  ok = target != nullptr && ok && zip_close(target) == 0;
  if (source != nullptr)
    zip_discard(source);
  return ok;
}

enum class Step { kEncrypt, kDecrypt };

void BM_Deck(benchmark::State& state, Step step) {
  std::string pattern = (fs::temp_directory_path() / "qevra-bench-XXXXXX").string();
  const fs::path dir = mkdtemp(pattern.data());
  const fs::path input = dir / "t.pptx";
  std::ofstream(input, std::ios::binary) << DeckWithPictures();
  const fs::path an_file = dir / ("an_t_" + std::string(kStamp) + ".pptx");
  const EncryptParams encrypt{.cipher = kCipher, .run_stamp = kStamp, .variant = Variant::kBatch};
  const DecryptParams decrypt{.cipher = kCipher, .run_stamp = kStamp};
  if (EncryptFile(input, encrypt).outcome != Outcome::kDone) {
    state.SkipWithError("encryption failed");
    fs::remove_all(dir);
    return;
  }
  double job_seconds = 0;
  double copy_seconds = 0;
  qevra::testing_support::ResetPeakMemory();  // the deck was built in memory: count from here
  for (auto _ : state) {
    for (const char* prefix : {"an_t_", "ge_t_", "fu_t_"}) {
      if (step == Step::kEncrypt || std::string(prefix) == "fu_t_")
        fs::remove(dir / (prefix + std::string(kStamp) + ".pptx"));
    }
    fs::remove(dir / "copy.pptx");
    const auto t0 = Clock::now();
    const bool ok = step == Step::kEncrypt
                        ? EncryptFile(input, encrypt).outcome == Outcome::kDone
                        : DecryptFile(an_file, u"t_", decrypt).outcome == Outcome::kDone;
    const auto t1 = Clock::now();
    if (!ok || !CopyEntries(step == Step::kEncrypt ? input : an_file, dir / "copy.pptx")) {
      state.SkipWithError("job or copy failed");
      break;
    }
    const auto t2 = Clock::now();
    const double job = std::chrono::duration<double>(t1 - t0).count();
    job_seconds += job;
    copy_seconds += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(job);
  }
  if (copy_seconds > 0)
    state.counters["x_copy"] = job_seconds / copy_seconds;
  state.counters["peak_MiB"] =
      static_cast<double>(qevra::testing_support::UsageSoFar().peak_bytes) / (1 << 20);
  fs::remove_all(dir);
}

BENCHMARK_CAPTURE(BM_Deck, encrypt_pptx_300_slides_40MiB_pictures, Step::kEncrypt)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Deck, decrypt_pptx_300_slides_40MiB_pictures, Step::kDecrypt)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
