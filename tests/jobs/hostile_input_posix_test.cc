// tests/jobs/hostile_input_posix_test.cc
//
// Hostile inputs and bounds that need a POSIX system: memory and processor time measured
// in a forked child, FIFOs, and permission bits that an ordinary user cannot get past.
#include <fcntl.h>
#include <unistd.h>

#include <future>
#include <optional>

#include <sys/stat.h>

#include "tests/jobs/hostile_inputs.h"
#include "tests/support/process_usage.h"
#include "tests/support/unprivileged.h"

namespace qevra::jobs {

using formats::Outcome;
using formats::OutcomeName;

namespace {

using namespace hostile;  // NOLINT(google-build-using-namespace)

using testing_support::ProcessUsage;
using testing_support::ResetPeakMemory;
using testing_support::ResidentBytesNow;
using testing_support::RunUnprivileged;
using testing_support::UsageSoFar;

// Each bound is measured in a process of its own. In the threadsafe death-test style each
// death test starts the test program afresh and runs only the test it belongs to, up to
// that death test; so neither the tests before it nor the memory the allocator kept for
// them count, and every test sets its bounds before it runs any job of its own.
void MeasureBoundsInFreshProcesses() {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
}

// Runs `job` and exits with 0 when it gave `want` while the peak memory grew by at most
// `most_bytes` and it took at most `most_cpu_seconds` of processor time. Run in a child
// process (a death test): the peak is the job's own, since the child's high-water mark is
// first reset to what it holds now. The child made `folder` for its own copy of the input
// and removes it, since exiting runs none of the test's destructors.
[[noreturn, maybe_unused]] void ExitOnBounds(const std::function<Outcome()>& job, Outcome want,
                                             std::uintmax_t most_bytes, double most_cpu_seconds,
                                             const fs::path& folder) {
  const bool reset = ResetPeakMemory();
  const std::uintmax_t start = ResidentBytesNow();
  const ProcessUsage before = UsageSoFar();
  const Outcome outcome = job();
  const ProcessUsage after = UsageSoFar();
  const std::uintmax_t grew = after.peak_bytes > start ? after.peak_bytes - start : 0;
  const double cpu = after.cpu_seconds - before.cpu_seconds;
  std::fprintf(stderr, "%s, memory grew by %ju MiB, %.2f s of processor time\n",
               std::string(OutcomeName(outcome)).c_str(), grew >> 20, cpu);
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  const bool measured = reset && start > 0 && after.peak_bytes > 0;
  std::exit(measured && outcome == want && grew <= most_bytes && cpu <= most_cpu_seconds ? 0 : 1);
}

TEST(HostileInputTest, AHugeTextFileFailsOnItsCountAndLeavesNothing) {
  MeasureBoundsInFreshProcesses();
  const std::size_t size = std::size_t{50} << 20;
  const TempDir dir;
  const fs::path input = WriteFile(dir, "in.txt", std::string(size, 'a'));
#ifndef QEVRA_TEST_SANITIZED  // the sanitizers keep freed memory and inflate every figure
  // The bytes and one decoded copy are three times the size; twice that is the most.
  EXPECT_EXIT(
      ExitOnBounds([&] { return Encrypt(input); }, Outcome::kTooManyCharacters, 6 * size, 600, dir),
      ::testing::ExitedWithCode(0), "kTooManyCharacters, memory grew by");
#endif
  EXPECT_EQ(Encrypt(input, Variant::kSingleFile), Outcome::kTooManyCharacters);
  EXPECT_EQ(Encrypt(input, Variant::kBatch), Outcome::kTooManyCharacters);
  EXPECT_EQ(FileNames(dir), std::vector<std::string>{"in.txt"});
  EXPECT_EQ(fs::file_size(input), size);
}

// Each file inflates to about 60 MB. Reading and parsing that is well under a second
// here; a parser fed in small pieces that scans an unfinished token again on each piece
// took 20 to 40 s on the long tokens, and the paragraphs, kept, took over a gigabyte.
TEST(HostileInputTest, HugeTokensAndParagraphCountsCostTimeAndMemoryLinearInTheirSize) {
  MeasureBoundsInFreshProcesses();
  constexpr std::uint64_t kLength = 60'000'000;
  const std::string open = std::string("<w:document xmlns:w=\"") + kWordNamespace + "\"";
  const struct {
    const char* why;
    std::string bytes;
    Outcome want;
  } cases[] = {
      {"a long comment",
       WithLongToken(open + "><!--@--><w:body><w:p/></w:body></w:document>", kLength),
       Outcome::kDone},
      {"a long attribute value",
       WithLongToken(open + " x=\"@\"><w:body><w:p/></w:body></w:document>", kLength),
       Outcome::kDone},
      {"a long element name",
       WithLongToken(open + "><w:body><a@/><w:p/></w:body></w:document>", kLength), Outcome::kDone},
      {"a long text over the cap",
       WithLongToken(open + "><w:body><w:p><w:r><w:t>@</w:t></w:r></w:p></w:body></w:document>",
                     kLength),
       Outcome::kTooManyCharacters},
      {"many empty paragraphs", ManyEmptyParagraphs(), Outcome::kWordReadError},
  };
#ifndef QEVRA_TEST_SANITIZED  // the sanitizers keep freed memory and slow every step
  // The part is held twice while it is handed to the parser, and the parser keeps a long
  // name or value once more (about 3.5 times the part's size here): six times at most, and
  // at most 10 s.
  for (const auto& c : cases) {
    const TempDir dir;
    const fs::path input = WriteFile(dir, "in.docx", c.bytes);
    EXPECT_EXIT(ExitOnBounds([&] { return Encrypt(input); }, c.want, 6 * kLength, 10.0, dir),
                ::testing::ExitedWithCode(0), "memory grew by")
        << c.why;
  }
#endif
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    ASSERT_LT(c.bytes.size(), std::size_t{128} << 10) << "the file is small on disk";
    const TempDir dir;
    const fs::path input = WriteFile(dir, "in.docx", c.bytes);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(Encrypt(input), c.want);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_LT(seconds, 60.0) << "far over any linear cost";
  }
}

TEST(HostileInputTest, ATableThatPadsToAbsurdSizeIsRefused) {
  MeasureBoundsInFreshProcesses();
  std::string comma_lines = std::string(6000, ',') + "\r\n";
  for (int i = 0; i < 6000; ++i) {
    comma_lines += ",\r\n";
  }
  const struct {
    const char* why;
    std::string bytes;
    bool decrypt_too;  // blank lines are rows only when encrypting
    std::uintmax_t most_bytes;
  } cases[] = {
      {"one row of 6,000 commas, then 6,000 blank lines",
       std::string(6000, ',') + "\r\n" + std::string(6000, '\n'), false, 16u << 20},
      {"one column of 1,000 rows, then a row of 2,000 cells",
       std::string(1000, '\n') + std::string(1999, ','), false, 16u << 20},
      {"one row of 6,000 commas, then 6,000 rows of one comma", comma_lines, true, 16u << 20},
      // Cells up to the cap are kept, 40 bytes each, before the table is known to be too big.
      {"10 MB of commas", std::string(10u << 20, ','), true, 80u << 20},
  };
  // Bounds first, then what each job leaves: the child of a bound runs no job before its own.
  for (const bool bounds : {true, false}) {
    for (const auto& c : cases) {
      for (const bool encrypt : {true, false}) {
        if (!encrypt && !c.decrypt_too) {
          continue;
        }
        const TempDir dir;
        const fs::path input =
            WriteFile(dir, encrypt ? "in.csv" : kAnStem + std::string(".csv"), c.bytes);
        const auto job = [&] { return encrypt ? Encrypt(input) : Decrypt(input); };
        const Outcome want = encrypt ? Outcome::kUnreadableText : Outcome::kReadError;
        const std::string why = std::string(c.why) + (encrypt ? ", encrypted" : ", decrypted");
        if (bounds) {
#ifndef QEVRA_TEST_SANITIZED
          EXPECT_EXIT(ExitOnBounds(job, want, c.most_bytes, 5, dir), ::testing::ExitedWithCode(0),
                      "")
              << why;
#endif
          continue;
        }
        EXPECT_EQ(job(), want) << why;
        if (encrypt) {
          EXPECT_EQ(Encrypt(input, Variant::kBatch), want) << why;
        }
        ExpectOnlyTheInput(input, c.bytes, why);
      }
    }
  }
}

// A file of `size` bytes made in `dir` without writing them: `prefix`, then zero bytes
// (a hole the file system does not store), then `suffix`.
[[maybe_unused]] fs::path SparseFile(const TempDir& dir, const std::string& name,
                                     std::uintmax_t size, const std::string& prefix,
                                     const std::string& suffix) {
  const fs::path path = WriteFile(dir, name, prefix);
  fs::resize_file(path, size - suffix.size());
  std::ofstream(path, std::ios::binary | std::ios::app) << suffix;
  EXPECT_EQ(fs::file_size(path), size);
  return path;
}

#ifndef QEVRA_TEST_SANITIZED  // a gigabyte through the sanitizers takes minutes
// Files far over the limit, of a gigabyte: each is still read to its end in every
// encoding it needs, so a file that no encoding reads is unreadable text whatever its
// size, but only a few pieces of it are held at a time. Held whole, such a file took
// gigabytes and was reported unreadable because ICU refused to decode it in one call.
TEST(HostileInputTest, AGigabyteFileIsReadInPiecesAndGetsTheRightOutcome) {
  MeasureBoundsInFreshProcesses();
  const std::uintmax_t gigabyte = std::uintmax_t{1} << 30;
  const std::uintmax_t quarter = gigabyte / 4;
  const struct {
    const char* why;
    const char* name;
    std::uintmax_t size;
    std::string prefix;
    std::string suffix;
    Outcome want;
  } cases[] = {
      {"text of more characters than ICU decodes in one call", "in.txt", gigabyte + 16, "text",
       "end", Outcome::kTooManyCharacters},
      {"text that ends in a lead byte with no trail byte, which no encoding reads", "in.txt",
       quarter, "", "\x81", Outcome::kUnreadableText},
      {"a table of one huge field", "in.csv", quarter, "a,b\r\n", "\r\n",
       Outcome::kTooManyCharacters},
      {"a table of a million rows and a huge field", "in.csv", quarter,
       std::string(1'000'000, '\n'), "", Outcome::kTooManyCharacters},
      {"a table that ends inside a quoted field", "in.csv", quarter, "a,b\r\n", "\r\n\"open",
       Outcome::kUnreadableText},
  };
  for (const auto& c : cases) {
    const TempDir dir;
    const fs::path input = SparseFile(dir, c.name, c.size, c.prefix, c.suffix);
    // Each decoding pass of a gigabyte takes a few seconds; a minute is ample.
    EXPECT_EXIT(ExitOnBounds([&] { return Encrypt(input); }, c.want, 32u << 20, 60, dir),
                ::testing::ExitedWithCode(0), "")
        << c.why;
    EXPECT_EQ(FileNames(dir), std::vector<std::string>{c.name}) << c.why;
  }
}
#endif

// Decryption reads an an_ file whole, so each kind is bounded before that: a text or CSV
// an_ file over its cap (far above any the program writes) is a read error before any
// of it is read, and a Word one is read within the Word reader's caps. Read whole, a
// 200 MB an_ text file took 600 MB of memory before it failed.
TEST(HostileInputTest, AnAnFileFarOverItsCapIsAReadErrorWithoutBeingHeld) {
  MeasureBoundsInFreshProcesses();
  constexpr std::uintmax_t kSize = std::uintmax_t{200} << 20;
  const struct {
    const char* why;
    const char* suffix;
    std::string prefix;
  } cases[] = {
      {"digits", ".txt",
       "\xEF\xBB\xBF"
       "0123"},
      {"a table", ".csv",
       "\xEF\xBB\xBF"
       "0123,"},
      {"a document that is no zip", ".docx", "PK\x03\x04"},
  };
#ifndef QEVRA_TEST_SANITIZED  // the sanitizers keep freed memory and inflate every figure
  for (const auto& c : cases) {
    const TempDir dir;
    const fs::path input = SparseFile(dir, kAnStem + std::string(c.suffix), kSize, c.prefix, "");
    EXPECT_EXIT(
        ExitOnBounds([&] { return Decrypt(input); }, Outcome::kReadError, 16u << 20, 10, dir),
        ::testing::ExitedWithCode(0), "kReadError, memory grew by")
        << c.why;
  }
#endif
  for (const auto& c : cases) {
    const TempDir dir;
    const std::string name = kAnStem + std::string(c.suffix);
    const fs::path input = SparseFile(dir, name, kSize, c.prefix, "");
    EXPECT_EQ(OutcomeName(Decrypt(input)), OutcomeName(Outcome::kReadError)) << c.why;
    EXPECT_EQ(FileNames(dir), std::vector<std::string>{name}) << c.why;
  }
}

// Runs `job`, which must not wait on the FIFO `fifo`: when it has not returned within
// ten seconds it waits, and the test fails; the FIFO's other end is then opened and closed
// until the job returns, so that a job that waits ends instead of holding the test program
// for ever. Nothing when the job waited.
std::optional<Outcome> RunWithoutWaitingOn(const fs::path& fifo,
                                           const std::function<Outcome()>& job,
                                           const std::string& why) {
  std::packaged_task<Outcome()> task(job);
  std::future<Outcome> result = task.get_future();
  std::thread runner(std::move(task));
  const bool waited = result.wait_for(std::chrono::seconds(10)) != std::future_status::ready;
  if (waited) {
    ADD_FAILURE() << why << ": the job waits on the FIFO";
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (result.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
      if (std::chrono::steady_clock::now() > give_up) {
        std::fprintf(stderr, "%s: the job still waits with a writer at the FIFO\n", why.c_str());
        std::abort();
      }
      const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (writer >= 0) {
        ::close(writer);
      }
    }
  }
  runner.join();
  return waited ? std::nullopt : std::optional<Outcome>(result.get());
}

// A FIFO without a writer, named like an input of each kind: refused at once in both
// directions, never waited on, and left as it was.
TEST(HostileInputTest, AFifoIsUnreadableWithoutWaiting) {
  ForEachKindBothWays([](const KindWay& way) {
    const fs::path& input = way.input;
    ASSERT_EQ(::mkfifo(input.c_str(), 0600), 0);
    const std::optional<Outcome> outcome = RunWithoutWaitingOn(
        input, [&] { return way.encrypt ? Encrypt(input) : Decrypt(input); }, way.why);
    if (outcome) {
      EXPECT_EQ(OutcomeName(*outcome),
                OutcomeName(way.encrypt ? way.sample.unreadable_outcome : Outcome::kReadError))
          << way.why;
    }
    EXPECT_EQ(FileNames(way.dir), std::vector<std::string>{input.filename().string()}) << way.why;
    EXPECT_EQ(fs::symlink_status(input).type(), fs::file_type::fifo) << way.why;
  });
}

// Root reads any file and writes into any folder whatever their permissions, so the next
// two cases run as an ordinary user (see RunUnprivileged).
void CheckAFileWithoutReadPermissionIsUnreadable() {
  ForEachKindBothWays([](const KindWay& way) {
    const fs::path& input = way.Write(way.sample.bytes);
    fs::permissions(input, fs::perms::none);
    EXPECT_EQ(OutcomeName(way.encrypt ? Encrypt(input) : Decrypt(input)),
              OutcomeName(way.encrypt ? way.sample.unreadable_outcome : Outcome::kReadError))
        << way.why;
    fs::permissions(input, fs::perms::owner_read | fs::perms::owner_write);
    ExpectOnlyTheInput(input, way.sample.bytes, way.why);
  });
}

void CheckAFolderThatCannotBeWrittenTakesNoOutput() {
  for (const formats::FileKindRow& row : formats::FileKinds()) {
    const KindSample* sample = SampleOf(row);
    if (sample == nullptr) {
      continue;
    }
    const std::string an_bytes = [&] {
      const TempDir dir;
      EXPECT_EQ(OutcomeName(Encrypt(WriteFile(dir, "in" + SuffixOf(row), sample->bytes))),
                OutcomeName(Outcome::kDone))
          << SuffixOf(row);
      return ReadFile(dir.path() / (kAnStem + SuffixOf(row)));
    }();
    for (const bool encrypt : {true, false}) {
      const std::string why = SuffixOf(row) + (encrypt ? " encrypted" : " decrypted");
      const TempDir dir;
      const std::string& bytes = encrypt ? sample->bytes : an_bytes;
      const fs::path input = WriteFile(dir, (encrypt ? "in" : kAnStem) + SuffixOf(row), bytes);
      fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
      EXPECT_EQ(OutcomeName(encrypt ? Encrypt(input) : Decrypt(input)),
                OutcomeName(Outcome::kOtherFailure))
          << why;
      fs::permissions(dir, fs::perms::owner_all);
      ExpectOnlyTheInput(input, bytes, why);
    }
  }
}

TEST(HostileInputTest, AFileWithoutReadPermissionIsUnreadable) {
  RunUnprivileged(&CheckAFileWithoutReadPermissionIsUnreadable);
}

TEST(HostileInputTest, AFolderThatCannotBeWrittenTakesNoOutput) {
  RunUnprivileged(&CheckAFolderThatCannotBeWrittenTakesNoOutput);
}

}  // namespace
}  // namespace qevra::jobs
