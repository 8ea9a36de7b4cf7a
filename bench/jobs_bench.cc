// bench/jobs_bench.cc
//
// The file jobs on a 2000-character file of each kind: encrypting it and decrypting its
// an_ file, next to a plain copy of the same file. The benchmark's time is the job pair's;
// the counter `x_copy` is how many plain copies that time would buy. Each job alone, and
// the two one after the other. The workbook is larger: 200,000 number cells and 500 text
// cells of four characters; `peak_MiB` is the process's peak resident memory so far.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include "formats/docx_file.h"
#include "formats/text_codecs.h"
#include "jobs/decrypt_job.h"
#include "jobs/encrypt_job.h"
#include "tests/support/workbook_builder.h"

namespace {

namespace fs = std::filesystem;
using namespace qevra::jobs;
using qevra::formats::Outcome;
namespace formats = qevra::formats;
namespace workbooks = qevra::testing_support::workbooks;
using Clock = std::chrono::steady_clock;
using qevra::formats::Outcome;

constexpr qevra::core::CipherParams kCipher = {.tobisu = 37, .rtnum = 512};
constexpr char kStamp[] = "2024-01-02_03-04-05";

std::u16string Japanese(std::size_t length) {
  constexpr std::u16string_view kSample =
      u"吾輩は猫である。名前はまだ無い。どこで生れたか見当がつかぬ。";
  std::u16string text;
  while (text.size() < length) {
    text += kSample;
  }
  text.resize(length);
  return text;
}

// One sheet of 1,000 rows: 200 numbers a row, and a four-character text in column A of
// every other row.
std::string Workbook() {
  std::string data;
  const std::string text = *formats::Utf16ToUtf8(Japanese(4));
  for (int row = 1; row <= 1000; ++row) {
    data += "<row r=\"" + std::to_string(row) + "\">";
    if (row % 2 == 0) {
      data += "<c t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
    }
    for (int column = 2; column < 202; ++column) {
      data += "<c r=\"" + workbooks::CellRef(row, column) + "\"><v>" +
              std::to_string(row * 1000 + column) + ".25</v></c>";
    }
    data += "</row>";
  }
  return workbooks::Bytes({.sheets = {data}});
}

struct Fixture {
  fs::path dir;
  fs::path input;
  fs::path an_file;
};

Fixture Make(const std::string& suffix) {
  std::string pattern = (fs::temp_directory_path() / "qevra-bench-XXXXXX").string();
  Fixture f{.dir = mkdtemp(pattern.data())};
  f.input = f.dir / ("t" + suffix);
  std::string bytes;
  if (suffix == ".txt") {
    bytes = *formats::Utf16ToUtf8(Japanese(2000));
  } else if (suffix == ".csv") {
    for (int row = 0; row < 100; ++row) {
      bytes +=
          *formats::Utf16ToUtf8(Japanese(10)) + "," + *formats::Utf16ToUtf8(Japanese(10)) + "\r\n";
    }
  } else if (suffix == ".xlsx") {
    bytes = Workbook();
  } else {
    bytes = *formats::BuildDocx(std::vector<std::u16string>(20, Japanese(100)));
  }
  std::ofstream(f.input, std::ios::binary) << bytes;
  f.an_file = f.dir / ("an_t_" + std::string(kStamp) + suffix);
  return f;
}

enum class Step { kEncrypt, kDecrypt, kBoth };

void BM_Job(benchmark::State& state, Step step, const std::string& suffix) {
  const Fixture f = Make(suffix);
  const EncryptParams encrypt{.cipher = kCipher, .run_stamp = kStamp, .variant = Variant::kBatch};
  const DecryptParams decrypt{.cipher = kCipher, .run_stamp = kStamp};
  if (EncryptFile(f.input, encrypt).outcome != Outcome::kDone) {
    state.SkipWithError("encryption failed");
    return;
  }
  double job_seconds = 0;
  double copy_seconds = 0;
  for (auto _ : state) {
    // Outputs of a run normally get new names; replacing a file by rename makes the
    // file system flush the new one first, which is not what a run costs.
    for (const char* prefix : {"an_t_", "ge_t_", "fu_t_"}) {
      if (step != Step::kDecrypt || std::string(prefix) == "fu_t_") {
        fs::remove(f.dir / (prefix + std::string(kStamp) + suffix));
      }
    }
    fs::remove(f.dir / ("copy" + suffix));
    const auto t0 = Clock::now();
    const bool ok =
        (step == Step::kDecrypt || EncryptFile(f.input, encrypt).outcome == Outcome::kDone) &&
        (step == Step::kEncrypt ||
         DecryptFile(f.an_file, u"t_", decrypt).outcome == Outcome::kDone);
    const auto t1 = Clock::now();
    if (!ok) {
      state.SkipWithError("job failed");
      break;
    }
    fs::copy_file(f.input, f.dir / ("copy" + suffix), fs::copy_options::overwrite_existing);
    const auto t2 = Clock::now();
    const double job = std::chrono::duration<double>(t1 - t0).count();
    job_seconds += job;
    copy_seconds += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(job);
  }
  if (copy_seconds > 0) {
    state.counters["x_copy"] = job_seconds / copy_seconds;
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024;
  fs::remove_all(f.dir);
}

#define QEVRA_JOB_BENCH(name, step, suffix)                  \
  BENCHMARK_CAPTURE(BM_Job, name, step, std::string(suffix)) \
      ->UseManualTime()                                      \
      ->Unit(benchmark::kMicrosecond)

QEVRA_JOB_BENCH(encrypt_txt, Step::kEncrypt, ".txt");
QEVRA_JOB_BENCH(decrypt_txt, Step::kDecrypt, ".txt");
QEVRA_JOB_BENCH(both_txt, Step::kBoth, ".txt");
QEVRA_JOB_BENCH(encrypt_csv, Step::kEncrypt, ".csv");
QEVRA_JOB_BENCH(decrypt_csv, Step::kDecrypt, ".csv");
QEVRA_JOB_BENCH(both_csv, Step::kBoth, ".csv");
QEVRA_JOB_BENCH(encrypt_docx, Step::kEncrypt, ".docx");
QEVRA_JOB_BENCH(decrypt_docx, Step::kDecrypt, ".docx");
QEVRA_JOB_BENCH(both_docx, Step::kBoth, ".docx");
QEVRA_JOB_BENCH(encrypt_xlsx, Step::kEncrypt, ".xlsx");
QEVRA_JOB_BENCH(decrypt_xlsx, Step::kDecrypt, ".xlsx");
QEVRA_JOB_BENCH(both_xlsx, Step::kBoth, ".xlsx");

}  // namespace
