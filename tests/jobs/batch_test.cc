// tests/jobs/batch_test.cc
//
// The worker loops. These tests also run under ThreadSanitizer: two loops at once, and a
// stop requested from another thread while a loop runs.
#include "jobs/batch.h"

#include <atomic>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "jobs/encrypt_job.h"
#include "tests/support/temp_dir.h"

namespace qevra::jobs {

using formats::Outcome;
using formats::OutcomeName;

namespace {

namespace fs = std::filesystem;
using testing_support::FileNames;
using testing_support::TempDir;
using testing_support::WriteFile;

// The parameters for every file here unless a case passes others; files made with tobisu 31 stand
// for another installation's key.
constexpr core::CipherParams kCipher = {.tobisu = 30, .rtnum = 120};

// Run stamps that count how often they were asked for, one second apart.
struct CountingStamps {
  // Atomic because a stamp may be requested on a batch's thread while the test reads calls.
  std::atomic<int> calls{0};
  std::string operator()() {
    // fetch_add returns the count before the increment, so the first stamp ends in 00, the tenth
    // in 09 and the eleventh in 10; only counts below 10 get the leading zero.
    const int n = calls.fetch_add(1);
    return "2024-01-02_03-04-" + std::string(n < 10 ? "0" : "") + std::to_string(n);
  }
  RunStampSource Source() {
    // Captures this, so the CountingStamps must outlive every run that uses the source.
    return [this] { return (*this)(); };
  }
};

// Encrypts `name` (with `text`) in `dir` and returns its an_ file.
fs::path AnFile(const fs::path& dir, const std::string& name, const std::string& text,
                const core::CipherParams& cipher = kCipher) {
  // Uses a fixed stamp that CountingStamps never produces, so an_ names made here never clash with
  // a run's outputs: "good.txt" becomes an_good_2023-12-31_23-59-59.txt.
  const fs::path input = WriteFile(dir, name, text);
  EXPECT_EQ(
      EncryptFile(
          input, {.cipher = cipher, .run_stamp = "2023-12-31_23-59-59", .variant = Variant::kBatch})
          .outcome,
      Outcome::kDone);
  // Removes the ge_ copy and the input, so the folder keeps only the an_ file.
  fs::remove(dir /
             ("ge_" + input.stem().string() + "_2023-12-31_23-59-59" + input.extension().string()));
  fs::remove(input);
  return dir /
         ("an_" + input.stem().string() + "_2023-12-31_23-59-59" + input.extension().string());
}

TEST(EncryptBatchTest, AFailureMarksTheRunAndTheOtherFilesGoOn) {
  const TempDir dir;
  CountingStamps stamps;
  const BatchRequest request{
      .cipher = kCipher, .paths = {WriteFile(dir, "empty.txt", ""), WriteFile(dir, "b.txt", "b")}};
  // empty.txt fails and b.txt succeeds, so the run counts as failed. empty.txt drew stamp 00 and
  // wrote nothing, which is why b.txt's outputs carry 01.
  EXPECT_EQ(EncryptBatch(request, {}, stamps.Source()), BatchStatus::kSomeFailure);
  EXPECT_EQ(stamps.calls, 2);  // a new stamp before each file
  EXPECT_EQ(FileNames(dir),
            (std::vector<std::string>{"an_b_2024-01-02_03-04-01.txt", "b.txt", "empty.txt",
                                      "ge_b_2024-01-02_03-04-01.txt"}));

  // The same stamps continue from 02, in another folder.
  const TempDir ok_dir;
  const BatchRequest ok{.cipher = kCipher, .paths = {WriteFile(ok_dir, "a.csv", "1,2")}};
  EXPECT_EQ(EncryptBatch(ok, {}, stamps.Source()), BatchStatus::kNoFailure);
}

TEST(DecryptBatchTest, TheLastFailureDecidesTheStatus) {
  const TempDir dir;
  const fs::path good = AnFile(dir, "good.txt", "good");
  const fs::path not_an = WriteFile(dir, "plain.txt", "123");
  // Named like an an_ file, but its content is not what this cipher produces.
  const fs::path broken =
      WriteFile(dir, "an_broken_2024-01-02_03-04-05.txt", "\xEF\xBB\xBF" + std::string(200, 'x'));
  // Another installation's file: a neighbouring skip width.
  const fs::path other_key = AnFile(dir, "other.csv", "a,b", {.tobisu = 31, .rtnum = 120});
  const fs::path empty = WriteFile(dir, "an_empty_2024-01-02_03-04-05.txt", "");
  const fs::path unreadable = dir.path() / "an_gone_2024-01-02_03-04-05.docx";  // not there
  // Across the cases, the last failing file decides the status. A wrong key or damaged content
  // gives kWrongKey, an empty an_ file gives kUnexpected and a plain file gives kNotAnFile. A lone
  // file that fails with a wrong key or a read error gets its own status, and a read error among
  // several files counts as unexpected.
  const struct {
    const char* why;
    std::vector<fs::path> paths;
    DecryptStatus want;
  } cases[] = {
      {"every file decrypts", {good}, DecryptStatus::kNone},
      {"not an an_ file among others", {not_an, good}, DecryptStatus::kNotAnFile},
      {"a later failure of another kind wins", {not_an, empty}, DecryptStatus::kUnexpected},
      {"and the other way round", {empty, not_an, good}, DecryptStatus::kNotAnFile},
      {"digits that do not decode among others", {good, broken}, DecryptStatus::kWrongKey},
      {"another key's file among others", {other_key, good}, DecryptStatus::kWrongKey},
      {"a wrong key, then another failure", {other_key, empty}, DecryptStatus::kUnexpected},
      {"another failure, then a wrong key", {empty, not_an, broken}, DecryptStatus::kWrongKey},
      {"a wrong key alone", {other_key}, DecryptStatus::kWrongKeyAlone},
      {"damaged digits alone", {broken}, DecryptStatus::kWrongKeyAlone},
      {"a read error alone ends the run", {unreadable}, DecryptStatus::kReadErrorAlone},
      {"a read error among several is unexpected", {unreadable, good}, DecryptStatus::kUnexpected},
  };
  for (const auto& c : cases) {
    CountingStamps stamps;
    EXPECT_EQ(DecryptBatch({.cipher = kCipher, .paths = c.paths}, {}, stamps.Source()), c.want)
        << c.why;
    // A stamp is drawn for every path, even one that is not an an_ file or that fails.
    EXPECT_EQ(stamps.calls, static_cast<int>(c.paths.size())) << c.why;
  }
  // Each case starts a fresh CountingStamps, so good.txt, decrypted first in the first case,
  // carries stamp 00.
  EXPECT_TRUE(fs::exists(dir.path() / "fu_good_2024-01-02_03-04-00.txt"));
}

TEST(BatchTest, AStopEndsTheRunAfterTheFileInHand) {
  const TempDir dir;
  std::vector<fs::path> paths;
  for (int i = 0; i < 5; ++i) {
    paths.push_back(WriteFile(dir, "f" + std::to_string(i) + ".txt", "text"));
  }
  std::stop_source stop;
  int calls = 0;
  // The window closes while the second file is in hand.
  const RunStampSource stamp = [&] {
    // The second call comes as the second file starts, so the stop arrives with that file in hand;
    // the loop finishes it and starts no third.
    if (++calls == 2) {
      stop.request_stop();
    }
    return std::string("2024-01-02_03-04-05");
  };
  EXPECT_EQ(EncryptBatch({.cipher = kCipher, .paths = paths}, stop.get_token(), stamp),
            BatchStatus::kNoFailure);
  EXPECT_EQ(calls, 2);
  // 5 + 2 * 2 = 9: the five inputs plus the an_ and ge_ files of f0 and f1, which share one stamp
  // but differ by stem.
  EXPECT_EQ(FileNames(dir).size(), 5U + 2U * 2U);  // the inputs and two pairs of outputs

  calls = 0;
  // The same source is still stopped, so this run ends before its first file. The plain inputs are
  // never examined as an_ files, and the status is kNone.
  EXPECT_EQ(DecryptBatch({.cipher = kCipher, .paths = paths}, stop.get_token(), stamp),
            DecryptStatus::kNone);
  EXPECT_EQ(calls, 0);  // already stopped: nothing is processed
}

// One expected report: the chosen file's name, what became of it and the names of the
// outputs it lists, all in the file's folder.
struct WantedReport {
  const char* rule;
  std::string name;
  FileState state;
  Outcome outcome;
  // File names only; ExpectReports joins them to the folder.
  std::vector<std::string> outputs;
};

void ExpectReports(const std::vector<FileReport>& got, const fs::path& dir,
                   const std::vector<WantedReport>& want) {
  // Reports are compared in order, one per path. The outcome is checked only for files that ran,
  // so a report in any other state may carry any outcome, as plain.txt's kDone shows.
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    const WantedReport& w = want[i];
    EXPECT_EQ(got[i].path, dir / w.name) << w.rule;
    EXPECT_EQ(got[i].state, w.state) << w.rule;
    if (w.state == FileState::kRan) {
      EXPECT_EQ(OutcomeName(got[i].outcome), OutcomeName(w.outcome)) << w.rule;
    }
    std::vector<fs::path> outputs;
    for (const std::string& name : w.outputs) {
      outputs.push_back(dir / name);
    }
    EXPECT_EQ(got[i].outputs, outputs) << w.rule;
  }
}

// The file in hand when the stop came either finished or stopped; either way its report
// lists just what it left behind.
void ExpectStoppedInHand(const FileReport& report, std::size_t outputs_when_done) {
  // The stop races the work. With kDone the report lists outputs_when_done files (two for an
  // encryption, one for a decryption); with kStopped it lists none. Each listed file must exist.
  EXPECT_EQ(report.state, FileState::kRan);
  EXPECT_THAT(report.outcome, testing::AnyOf(Outcome::kDone, Outcome::kStopped));
  EXPECT_EQ(report.outputs.size(), report.outcome == Outcome::kDone ? outputs_when_done : 0U);
  for (const fs::path& output : report.outputs) {
    EXPECT_TRUE(fs::exists(output)) << output;
  }
}

TEST(EncryptBatchTest, ReportsEachFileAndTheOutputsItWrote) {
  const TempDir dir;
  CountingStamps stamps;
  std::stop_source stop;
  const RunStampSource stamp = [&] {
    // Five stamps drawn means the sixth is being requested: stamps 00 to 04 went to done.txt
    // through empty.txt, in_hand.txt gets 05, and never.txt is never started.
    if (stamps.calls == 5) {
      stop.request_stop();  // while the sixth file is in hand
    }
    return stamps();
  };
  // The copy of "copy.txt" cannot be written: a folder has its name.
  fs::create_directory(dir.path() / "ge_copy_2024-01-02_03-04-03.txt");
  // An an_ file left from an earlier run under the same name is not this run's output.
  WriteFile(dir, "an_empty_2024-01-02_03-04-04.txt", "old");
  // The blocking folder and the old an_ file carry the stamps that copy.txt (03) and empty.txt
  // (04) draw, so they collide exactly with those files' outputs.
  const BatchRequest request{.cipher = kCipher,
                             .paths = {
                                 WriteFile(dir, "done.txt", "done"),
                                 WriteFile(dir, "long.txt", std::string(2001, 'x')),
                                 WriteFile(dir, "bad.txt", "\x81 "),
                                 WriteFile(dir, "copy.txt", "copy"),
                                 WriteFile(dir, "empty.txt", ""),
                                 WriteFile(dir, "in_hand.txt", "hand"),
                                 WriteFile(dir, "never.txt", "never"),
                             }};
  std::vector<FileReport> reports;
  // kSomeFailure comes from long.txt, bad.txt, copy.txt and empty.txt; the vector receives one
  // report per path.
  EXPECT_EQ(EncryptBatch(request, stop.get_token(), stamp, &reports), BatchStatus::kSomeFailure);
  ASSERT_EQ(reports.size(), 7U);
  // in_hand.txt's report depends on when the stop landed, so it gets the loose check and is
  // removed before the exact comparison.
  ExpectStoppedInHand(reports[5], 2);
  reports.erase(reports.begin() + 5);
  ExpectReports(
      reports, dir,
      {
          {"done: the an_ file and the copy",
           "done.txt",
           FileState::kRan,
           Outcome::kDone,
           {"an_done_2024-01-02_03-04-00.txt", "ge_done_2024-01-02_03-04-00.txt"}},
          {"over the limit: nothing", "long.txt", FileState::kRan, Outcome::kTooManyCharacters, {}},
          {"unreadable: nothing", "bad.txt", FileState::kRan, Outcome::kUnreadableText, {}},
          {"the copy failed: the an_ file stays",
           "copy.txt",
           FileState::kRan,
           Outcome::kOtherFailure,
           {"an_copy_2024-01-02_03-04-03.txt"}},
          {"a leftover file of the same name is not listed",
           "empty.txt",
           FileState::kRan,
           Outcome::kEmptyText,
           {}},
          {"after the stop: not run", "never.txt", FileState::kNotRun, Outcome::kStopped, {}},
      });
}

TEST(DecryptBatchTest, ReportsEachFileAndTheOutputItWrote) {
  const TempDir dir;
  const fs::path good = AnFile(dir, "good.txt", "good");
  CountingStamps stamps;
  std::stop_source stop;
  const RunStampSource stamp = [&] {
    if (stamps.calls == 5) {
      stop.request_stop();  // while the sixth file is in hand
    }
    return stamps();
  };
  // Stamps follow path order: good 00, plain 01, zero 02, gone 03, other 04, hand 05; never.txt
  // draws none.
  const BatchRequest request{.cipher = kCipher,
                             .paths = {
                                 good,
                                 WriteFile(dir, "plain.txt", "123"),
                                 WriteFile(dir, "an_zero_2024-01-02_03-04-05.txt", ""),
                                 dir.path() / "an_gone_2024-01-02_03-04-05.docx",
                                 // Another installation's file: a neighbouring skip width.
                                 AnFile(dir, "other.csv", "a,b", {.tobisu = 31, .rtnum = 120}),
                                 AnFile(dir, "hand.txt", "hand"),
                                 AnFile(dir, "never.txt", "never"),
                             }};
  std::vector<FileReport> reports;
  // kWrongKey whichever way hand.txt ended, so a stop in hand does not count as a failure after
  // other.csv's wrong key.
  EXPECT_EQ(DecryptBatch(request, stop.get_token(), stamp, &reports), DecryptStatus::kWrongKey);
  ASSERT_EQ(reports.size(), 7U);
  ExpectStoppedInHand(reports[5], 1);
  reports.erase(reports.begin() + 5);
  ExpectReports(
      reports, dir,
      {
          {"done: the fu_ file",
           "an_good_2023-12-31_23-59-59.txt",
           FileState::kRan,
           Outcome::kDone,
           {"fu_good_2024-01-02_03-04-00.txt"}},
          {"no base name: no job", "plain.txt", FileState::kNotAnFile, Outcome::kDone, {}},
          {"an empty an_ file",
           "an_zero_2024-01-02_03-04-05.txt",
           FileState::kRan,
           Outcome::kOtherFailure,
           {}},
          {"a read error among several",
           "an_gone_2024-01-02_03-04-05.docx",
           FileState::kRan,
           Outcome::kReadError,
           {}},
          {"another key's file: nothing written",
           "an_other_2023-12-31_23-59-59.csv",
           FileState::kRan,
           Outcome::kWrongKey,
           {}},
          {"after the stop: not run",
           "an_never_2023-12-31_23-59-59.txt",
           FileState::kNotRun,
           Outcome::kStopped,
           {}},
      });

  // A read error when it is the only file ends the run, and still has its report.
  EXPECT_EQ(
      DecryptBatch({.cipher = kCipher, .paths = {request.paths[3]}}, {}, stamps.Source(), &reports),
      DecryptStatus::kReadErrorAlone);
  // Exactly one report is required, so this run replaced what the vector held from the earlier run
  // rather than appending to it.
  ExpectReports(
      reports, dir,
      {{"alone", "an_gone_2024-01-02_03-04-05.docx", FileState::kRan, Outcome::kReadError, {}}});
  // The file of another key left no fu_ file, under any stamp.
  for (const std::string& name : FileNames(dir)) {
    // Checked by prefix with no stamp, so the test fails whatever stamp such a file would carry.
    EXPECT_FALSE(name.starts_with("fu_other")) << name;
  }
}

// The encryption runs to its end in one folder while the decryption in another is stopped at an
// unpredictable point by a third thread.
TEST(BatchTest, TwoRunsAtOnceKeepToTheirOwnFiles) {
  const TempDir first;
  const TempDir second;
  std::vector<fs::path> plain;
  std::vector<fs::path> an_files;
  for (int i = 0; i < 20; ++i) {
    plain.push_back(WriteFile(first, "p" + std::to_string(i) + ".txt", std::string(300, 'p')));
    an_files.push_back(AnFile(second, "a" + std::to_string(i) + ".txt", std::string(300, 'a')));
  }
  std::stop_source stop_second;
  // Both start at failing values, so a thread that never assigned its status fails the checks.
  BatchStatus first_status = BatchStatus::kSomeFailure;
  DecryptStatus second_status = DecryptStatus::kUnexpected;
  CountingStamps first_stamps;
  CountingStamps second_stamps;
  std::thread encrypting([&] {
    first_status = EncryptBatch({.cipher = kCipher, .paths = plain}, {}, first_stamps.Source());
  });
  std::thread decrypting([&] {
    second_status = DecryptBatch({.cipher = kCipher, .paths = an_files}, stop_second.get_token(),
                                 second_stamps.Source());
  });
  // The stop may land before, during or after the decryption, so the checks below do not depend on
  // when it came.
  std::thread closing([&] { stop_second.request_stop(); });  // a window closed midway
  encrypting.join();
  decrypting.join();
  closing.join();

  EXPECT_EQ(first_status, BatchStatus::kNoFailure);
  EXPECT_EQ(second_status, DecryptStatus::kNone);
  // 20 inputs, each with an an_ and a ge_ file: 60.
  EXPECT_EQ(FileNames(first).size(), 60U);
  // The files added to the second folder must number exactly the stamps its run drew, and no more
  // than its inputs. A stopped run is not a failure, hence kNone.
  const std::size_t decrypted = FileNames(second).size() - an_files.size();
  EXPECT_EQ(static_cast<int>(decrypted), second_stamps.calls.load());
  EXPECT_LE(decrypted, an_files.size());
}

}  // namespace
}  // namespace qevra::jobs
