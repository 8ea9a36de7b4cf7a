// tests/jobs/batch_test.cc
//
// The worker loops. These tests also run under ThreadSanitizer: two loops at once, and a
// stop requested from another thread while a loop runs.
#include "jobs/batch.h"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "jobs/encrypt_job.h"
#include "tests/support/temp_dir.h"

namespace qevra::jobs {
namespace {

namespace fs = std::filesystem;
using testing_support::FileNames;
using testing_support::TempDir;
using testing_support::WriteFile;

constexpr core::CipherParams kCipher = {.tobisu = 30, .rtnum = 120};

// Run stamps that count how often they were asked for, one second apart.
struct CountingStamps {
  std::atomic<int> calls{0};
  std::string operator()() {
    const int n = calls.fetch_add(1);
    return "2024-01-02_03-04-" + std::string(n < 10 ? "0" : "") + std::to_string(n);
  }
  RunStampSource Source() {
    return [this] { return (*this)(); };
  }
};

// Encrypts `name` (with `text`) in `dir` and returns its an_ file.
fs::path AnFile(const fs::path& dir, const std::string& name, const std::string& text,
                const core::CipherParams& cipher = kCipher) {
  const fs::path input = WriteFile(dir, name, text);
  EXPECT_EQ(EncryptFile(
                input,
                {.cipher = cipher, .run_stamp = "2023-12-31_23-59-59", .variant = Variant::kBatch}),
            Outcome::kDone);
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
  EXPECT_EQ(EncryptBatch(request, {}, stamps.Source()), BatchStatus::kSomeFailure);
  EXPECT_EQ(stamps.calls, 2);  // a new stamp before each file
  EXPECT_EQ(FileNames(dir),
            (std::vector<std::string>{"an_b_2024-01-02_03-04-01.txt", "b.txt", "empty.txt",
                                      "ge_b_2024-01-02_03-04-01.txt"}));

  const TempDir ok_dir;
  const BatchRequest ok{.cipher = kCipher, .paths = {WriteFile(ok_dir, "a.csv", "1,2")}};
  EXPECT_EQ(EncryptBatch(ok, {}, stamps.Source()), BatchStatus::kNoFailure);
}

TEST(DecryptBatchTest, TheLastFailureDecidesTheStatus) {
  const TempDir dir;
  const fs::path good = AnFile(dir, "good.txt", "good");
  const fs::path not_an = WriteFile(dir, "plain.txt", "123");
  const fs::path broken =
      WriteFile(dir, "an_broken_2024-01-02_03-04-05.txt", "\xEF\xBB\xBF" + std::string(200, 'x'));
  // Another installation's file: a neighbouring skip width.
  const fs::path other_key = AnFile(dir, "other.csv", "a,b", {.tobisu = 31, .rtnum = 120});
  const fs::path empty = WriteFile(dir, "an_empty_2024-01-02_03-04-05.txt", "");
  const fs::path unreadable = dir.path() / "an_gone_2024-01-02_03-04-05.docx";  // not there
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
    EXPECT_EQ(stamps.calls, static_cast<int>(c.paths.size())) << c.why;
  }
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
    if (++calls == 2) {
      stop.request_stop();
    }
    return std::string("2024-01-02_03-04-05");
  };
  EXPECT_EQ(EncryptBatch({.cipher = kCipher, .paths = paths}, stop.get_token(), stamp),
            BatchStatus::kNoFailure);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(FileNames(dir).size(), 5U + 2U * 2U);  // the inputs and two pairs of outputs

  calls = 0;
  EXPECT_EQ(DecryptBatch({.cipher = kCipher, .paths = paths}, stop.get_token(), stamp),
            DecryptStatus::kNone);
  EXPECT_EQ(calls, 0);  // already stopped: nothing is processed
}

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
  std::thread closing([&] { stop_second.request_stop(); });  // a window closed midway
  encrypting.join();
  decrypting.join();
  closing.join();

  EXPECT_EQ(first_status, BatchStatus::kNoFailure);
  EXPECT_EQ(second_status, DecryptStatus::kNone);
  EXPECT_EQ(FileNames(first).size(), 60U);
  const std::size_t decrypted = FileNames(second).size() - an_files.size();
  EXPECT_EQ(static_cast<int>(decrypted), second_stamps.calls.load());
  EXPECT_LE(decrypted, an_files.size());
}

}  // namespace
}  // namespace qevra::jobs
