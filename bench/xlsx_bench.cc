// bench/xlsx_bench.cc
//
// The two jobs on workbooks of office size: one sheet of 20,000 rows by 10 columns
// (200,000 number cells) and one of 100,000 rows (1,000,000), each with 500 short text
// cells, next to reading every entry of the same workbook with the zip alone and writing
// them again. The time is one job (or the zip pass); `peak_MiB` is the most memory that one
// job took, run once in a child process of its own, so that no other benchmark's memory
// counts. The aim: 200,000 cells in under 0.3 s and 60 MB, 1,000,000 in
// under 1.5 s and 100 MB, linear in between.
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <benchmark/benchmark.h>
#include <sys/wait.h>

#include "jobs/decrypt_job.h"
#include "jobs/encrypt_job.h"
#include "tests/support/process_usage.h"
#include "tests/support/workbook_builder.h"
#include "tests/support/zip_builder.h"

namespace {

namespace fs = std::filesystem;
namespace workbooks = qevra::testing_support::workbooks;
using namespace qevra::jobs;
using qevra::formats::Outcome;
using Clock = std::chrono::steady_clock;

constexpr qevra::core::CipherParams kCipher = {.tobisu = 41, .rtnum = 123};
constexpr char kStamp[] = "2024-01-02_03-04-05";
constexpr int kColumns = 10;
constexpr int kTexts = 500;

// `rows` rows of ten numbers; 500 of them spread evenly also hold a short text in a
// column of their own.
std::string Workbook(int rows) {
  std::string data;
  data.reserve(static_cast<std::size_t>(rows) * kColumns * 28);
  const int every = rows / kTexts;
  for (int row = 1; row <= rows; ++row) {
    data += "<row r=\"" + std::to_string(row) + "\">";
    for (int column = 1; column <= kColumns; ++column) {
      data += "<c r=\"" + workbooks::CellRef(row, column) + "\"><v>" +
              std::to_string(row * 7 + column) + ".5</v></c>";
    }
    if (row % every == 0 && row / every <= kTexts) {
      data += "<c r=\"" + workbooks::CellRef(row, kColumns + 1) + "\" t=\"inlineStr\"><is><t>品番" +
              std::to_string(row % 97) + "</t></is></c>";
    }
    data += "</row>";
  }
  return workbooks::Bytes({.sheets = {data}});
}

struct Fixture {
  fs::path dir;
  fs::path input;
  fs::path an_file;
  fs::path fu_file;
};

Fixture Make(int rows) {
  std::string pattern = (fs::temp_directory_path() / "qevra-xlsx-bench-XXXXXX").string();
  Fixture f{.dir = mkdtemp(pattern.data())};
  f.input = f.dir / "t.xlsx";
  std::ofstream(f.input, std::ios::binary) << Workbook(rows);
  f.an_file = f.dir / ("an_t_" + std::string(kStamp) + ".xlsx");
  f.fu_file = f.dir / ("fu_t_" + std::string(kStamp) + ".xlsx");
  return f;
}

enum class Step { kEncrypt, kDecrypt, kZip };

// One run of `step`; false when a job fails. Its outputs are removed first, so that no
// run replaces a file.
bool Run(const Fixture& f, Step step) {
  switch (step) {
    case Step::kEncrypt:
      fs::remove(f.an_file);
      fs::remove(f.dir / ("ge_t_" + std::string(kStamp) + ".xlsx"));
      return EncryptFile(f.input,
                         {.cipher = kCipher, .run_stamp = kStamp, .variant = Variant::kBatch})
                 .outcome == Outcome::kDone;
    case Step::kDecrypt:
      fs::remove(f.fu_file);
      return DecryptFile(f.an_file, u"t_", {.cipher = kCipher, .run_stamp = kStamp}).outcome ==
             Outcome::kDone;
    case Step::kZip: {
      std::ifstream in(f.input, std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(in)), {});
      const auto entries = qevra::testing_support::ZipEntries(bytes);
      if (!entries)
        return false;
      std::vector<qevra::testing_support::ZipEntry> copy;
      for (const auto& entry : *entries) {
        copy.push_back(
            {.name = entry.name,
             .bytes = qevra::testing_support::ZipEntryBytes(bytes, entry.name).value_or("")});
      }
      const auto written = qevra::testing_support::ZipArchive(copy);
      if (!written)
        return false;
      std::ofstream(f.dir / "zip.xlsx", std::ios::binary) << *written;
      return true;
    }
  }
  return false;
}

// The most memory one run of `step` took, in MiB, run in a child process: its peak
// resident memory above what it held when it began, once the memory its parent had freed
// is given back (so that the run cannot reuse it unseen). Negative when the run fails.
double ChildPeakMiB(const Fixture& f, Step step) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0)
    return -1;
  const pid_t child = fork();
  if (child == 0) {
    close(pipe_ends[0]);
    malloc_trim(0);
    qevra::testing_support::ResetPeakMemory();
    const auto before = static_cast<double>(qevra::testing_support::ResidentBytesNow());
    const bool ok = Run(f, step);
    const double grew =
        (static_cast<double>(qevra::testing_support::UsageSoFar().peak_bytes) - before) / (1 << 20);
    const bool told = write(pipe_ends[1], &grew, sizeof grew) == sizeof grew;
    _exit(ok && told ? 0 : 1);
  }
  close(pipe_ends[1]);
  double grew = -1;
  const bool heard = read(pipe_ends[0], &grew, sizeof grew) == sizeof grew;
  close(pipe_ends[0]);
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0 || !heard) {
    return -1;
  }
  return grew;
}

void BM_Workbook(benchmark::State& state, Step step) {
  const Fixture f = Make(static_cast<int>(state.range(0)));
  if (step == Step::kDecrypt && !Run(f, Step::kEncrypt)) {
    state.SkipWithError("encryption failed");
    fs::remove_all(f.dir);
    return;
  }
  for (auto _ : state) {
    const auto t0 = Clock::now();
    const bool ok = Run(f, step);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
    if (!ok) {
      state.SkipWithError("the job failed");
      break;
    }
  }
  state.counters["cells"] = static_cast<double>(state.range(0) * kColumns);
  state.counters["peak_MiB"] = ChildPeakMiB(f, step);
  fs::remove_all(f.dir);
}

BENCHMARK_CAPTURE(BM_Workbook, encrypt_xlsx, Step::kEncrypt)
    ->Arg(20'000)
    ->Arg(100'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Workbook, decrypt_xlsx, Step::kDecrypt)
    ->Arg(20'000)
    ->Arg(100'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Workbook, zip_alone, Step::kZip)
    ->Arg(20'000)
    ->Arg(100'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
