// tests/cli/cli_test.cc
//
// qevra-cli as scripts use it: command lines against the exit status, what it says and
// the files it leaves, each run as a child process in a folder of its own with no display.
#include <signal.h>

#include <chrono>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/cipher_params.h"
#include "formats/file_kinds.h"
#include "jobs/encrypt_job.h"
#include "jobs/output_names.h"
#include "tests/cli/cli_run.h"
#include "tests/support/kind_samples.h"
#include "tests/support/temp_dir.h"

namespace qevra::cli_test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;
using testing_support::FileNames;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

constexpr char kKey[] = "20240102030405";
constexpr char kOtherKey[] = "20231130214259";

std::string Utf8(std::u16string_view text) {
  return fs::path(text).string();
}

// A working folder with conf/ and, unless told otherwise, a key file.
fs::path MakeConf(const fs::path& dir, const char* key = kKey) {
  fs::create_directory(dir / "conf");
  if (key != nullptr) {
    WriteFile(dir / "conf", "tt.hed", key);
  }
  return dir / "conf";
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      end = text.size();
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The "outcome" of each JSON line, in order.
std::vector<std::string> OutcomeNames(const std::string& out) {
  std::vector<std::string> names;
  static const std::regex kOutcome("\"outcome\":\"([a-z_]+)\"");
  for (const std::string& line : Lines(out)) {
    std::smatch m;
    names.push_back(std::regex_search(line, m, kOutcome) ? m[1].str() : "(no outcome)");
  }
  return names;
}

// The files each JSON line says were written, each list in order.
std::vector<std::string> Written(const std::string& line) {
  std::vector<std::string> written;
  static const std::regex kList("\"written\":\\[([^\\]]*)\\]");
  static const std::regex kItem("\"([^\"]*)\"");
  std::smatch m;
  if (std::regex_search(line, m, kList)) {
    const std::string list = m[1].str();
    for (std::sregex_iterator it(list.begin(), list.end(), kItem), end; it != end; ++it) {
      written.push_back((*it)[1].str());
    }
  }
  return written;
}

bool HasTemporary(const fs::path& dir) {
  for (const std::string& name : FileNames(dir)) {
    if (name.starts_with(".qevra-")) {
      return true;
    }
  }
  return false;
}

// --- every kind --------------------------------------------------------------------------

// Each row of the table: its file encrypts to an an_ file and a byte copy, which decrypts
// to a fu_ file holding the same texts at the same places.
TEST(CliTest, EveryKindEncryptsAndDecryptsBack) {
  for (const formats::FileKindRow& kind : formats::FileKinds()) {
    const std::string suffix = Utf8(kind.suffix);
    const testing::KindSample* sample = testing::SampleOf(kind);
    if (sample == nullptr) {
      continue;
    }
    const TempDir dir;
    MakeConf(dir);
    const std::string input = "見積 書" + suffix;
    WriteFile(dir, input, sample->bytes);
    const CliRun enc = RunCli({.folder = dir, .args = {"encrypt", "--json", input}});
    ASSERT_EQ(enc.status, 0) << suffix << enc.out << enc.err;
    ASSERT_THAT(OutcomeNames(enc.out), ElementsAreArray({"done"})) << suffix;
    const std::vector<std::string> written = Written(enc.out);
    ASSERT_EQ(written.size(), 2u) << suffix << enc.out;
    EXPECT_TRUE(written[0].starts_with("an_見積 書_")) << written[0];
    EXPECT_EQ(ReadFile(dir.path() / written[1]), sample->bytes) << suffix << ": the ge_ copy";

    const CliRun dec = RunCli({.folder = dir, .args = {"decrypt", "--json", written[0]}});
    ASSERT_EQ(dec.status, 0) << suffix << dec.out << dec.err;
    ASSERT_THAT(OutcomeNames(dec.out), ElementsAreArray({"done"})) << suffix;
    const std::vector<std::string> decrypted = Written(dec.out);
    ASSERT_EQ(decrypted.size(), 1u) << suffix;
    EXPECT_TRUE(decrypted[0].starts_with("fu_見積 書_")) << decrypted[0];

    // Both the input and the fu_ file are UTF-8.
    static constexpr formats::Encoding kUtf8[] = {formats::Encoding::kUtf8};
    const formats::InputReadParams read{.text_order = kUtf8, .character_limit = 2000};
    const auto original = kind.read_input(dir.path() / input, read);
    const auto back = kind.read_input(dir.path() / decrypted[0], read);
    ASSERT_TRUE(original.ok() && back.ok()) << suffix;
    EXPECT_TRUE(formats::SameUnits(original.value, back.value)) << suffix;
    EXPECT_FALSE(HasTemporary(dir)) << suffix;
  }
}

// The an_ file is the batch job's, byte for byte, for the same file and run stamp.
TEST(CliTest, TheAnFileIsWhatTheBatchJobWrites) {
  constexpr struct {
    const char* rule;
    const char16_t* suffix;
  } kCases[] = {{"a text file", u".txt"}, {"a CSV file", u".csv"}};
  for (const auto& c : kCases) {
    const testing::KindSample* sample = testing::KindSamples::Instance().Find(c.suffix);
    ASSERT_NE(sample, nullptr) << c.rule;
    const TempDir dir;
    MakeConf(dir);
    const std::string input = "a" + Utf8(c.suffix);
    WriteFile(dir, input, sample->bytes);
    const CliRun run = RunCli({.folder = dir, .args = {"encrypt", "--json", input}});
    ASSERT_EQ(run.status, 0) << c.rule << run.err;
    const std::vector<std::string> written = Written(run.out);
    ASSERT_EQ(written.size(), 2u) << c.rule;
    // an_a_<stamp><suffix>
    const std::string stamp = written[0].substr(5, written[0].size() - 5 - input.size() + 1);

    const TempDir job_dir;
    const fs::path copy = WriteFile(job_dir, input, sample->bytes);
    const jobs::JobResult job = jobs::EncryptFile(copy, {.cipher = *core::DeriveCipherParams(kKey),
                                                         .run_stamp = stamp,
                                                         .variant = jobs::Variant::kBatch});
    ASSERT_EQ(job.outcome, formats::Outcome::kDone) << c.rule;
    ASSERT_FALSE(job.written.empty()) << c.rule;
    EXPECT_EQ(job.written[0].filename().string(), written[0]) << c.rule;
    EXPECT_EQ(ReadFile(dir.path() / written[0]), ReadFile(job.written[0])) << c.rule;
  }
}

// --- command lines -----------------------------------------------------------------------

struct Row {
  const char* rule;
  // Puts files into the working folder (which has conf/ with kKey unless `no_key`).
  std::function<void(const fs::path& dir)> make;
  std::vector<std::string> args;
  std::string input;
  int status;
  std::vector<std::string> outcomes;  // from --json, which the row's args hold
  std::vector<std::string> left;      // every name in the folder afterwards, as a pattern
  bool no_key = false;
};

void Text(const fs::path& dir, const std::string& name, const std::string& text = "見積") {
  WriteFile(dir, name, "\xEF\xBB\xBF" + text);
}

// "an_a_*.txt": an_a_ and a run stamp and .txt.
std::string Pattern(const std::string& name) {
  std::string out;
  for (const char c : name) {
    if (c == '*') {
      out += "[0-9]{4}-[0-9]{2}-[0-9]{2}_[0-9]{2}-[0-9]{2}-[0-9]{2}";
    } else if (std::string_view(".()[]{}+?^$|\\").find(c) != std::string_view::npos) {
      out += std::string("\\") + c;
    } else {
      out += c;
    }
  }
  return out;
}

TEST(CliTest, CommandLines) {
  const std::vector<Row> rows = {
      {"a bad file among good ones: the others go on, status 1",
       [](const fs::path& d) {
         Text(d, "a.txt");
         WriteFile(d, "empty.txt", "");
         WriteFile(d, "broken.docx", "not a zip");
         Text(d, "b.txt");
       },
       {"encrypt", "--json", "a.txt", "empty.txt", "broken.docx", "b.txt"},
       "",
       1,
       {"done", "empty_text", "word_read_error", "done"},
       {"a.txt", "an_a_*.txt", "an_b_*.txt", "b.txt", "broken.docx", "conf", "empty.txt",
        "ge_a_*.txt", "ge_b_*.txt"}},
      {"over the character limit",
       [](const fs::path& d) { Text(d, "long.txt", std::string(2001, 'x')); },
       {"encrypt", "--json", "long.txt"},
       "",
       1,
       {"too_many_characters"},
       {"conf", "long.txt"}},
      {"a file of no kind, and a decrypted name that is no an_ file",
       [](const fs::path& d) {
         WriteFile(d, "a.pdf", "%PDF");
         Text(d, "plain.txt");
       },
       {"decrypt", "--json", "a.pdf", "plain.txt"},
       "",
       1,
       {"not_an_an_file", "not_an_an_file"},
       {"a.pdf", "conf", "plain.txt"}},
      {"a file of no kind to encrypt",
       [](const fs::path& d) { WriteFile(d, "a.pdf", "%PDF"); },
       {"encrypt", "--json", "a.pdf"},
       "",
       1,
       {"unknown_kind"},
       {"a.pdf", "conf"}},
      {"another installation's an_ file",
       [](const fs::path& d) {
         WriteFile(d, "conf/tt.hed", kOtherKey);
         Text(d, "a.txt");
         ASSERT_EQ(RunCli({.folder = d, .args = {"encrypt", "a.txt"}}).status, 0);
         WriteFile(d, "conf/tt.hed", kKey);
         fs::remove(d / "a.txt");
         for (const std::string& name : FileNames(d)) {
           if (name.starts_with("an_")) {
             fs::rename(d / name, d / "an_a_2024-01-02_03-04-05.txt");
           } else if (name.starts_with("ge_")) {
             fs::remove(d / name);
           }
         }
       },
       {"decrypt", "--json", "an_a_2024-01-02_03-04-05.txt"},
       "",
       1,
       {"wrong_key"},
       {"an_a_2024-01-02_03-04-05.txt", "conf"}},
      {"names from standard input, one a line: spaces, Japanese, a final line without end",
       [](const fs::path& d) {
         Text(d, "a b.txt");
         Text(d, "見積書.txt");
       },
       {"encrypt", "--json", "-"},
       "a b.txt\n\n見積書.txt",
       0,
       {"done", "done"},
       {"a b.txt", "an_a b_*.txt", "an_見積書_*.txt", "conf", "ge_a b_*.txt", "ge_見積書_*.txt",
        "見積書.txt"}},
      {"names from standard input separated by NUL, one holding a line feed",
       [](const fs::path& d) {
         Text(d, "two\nlines.txt");
         Text(d, "c.txt");
       },
       {"encrypt", "--json", "-0", "-"},
       std::string("two\nlines.txt\0c.txt\0", 20),
       0,
       {"done", "done"},
       {"an_c_*.txt", "an_two\nlines_*.txt", "c.txt", "conf", "ge_c_*.txt", "ge_two\nlines_*.txt",
        "two\nlines.txt"}},
      {"-0 alone reads standard input",
       [](const fs::path& d) { Text(d, "c.txt"); },
       {"encrypt", "--json", "-0"},
       std::string("c.txt\0", 6),
       0,
       {"done"},
       {"an_c_*.txt", "c.txt", "conf", "ge_c_*.txt"}},
      {"a name beginning with - after --",
       [](const fs::path& d) { Text(d, "-x.txt"); },
       {"encrypt", "--json", "--", "-x.txt"},
       "",
       0,
       {"done"},
       {"-x.txt", "an_-x_*.txt", "conf", "ge_-x_*.txt"}},
      {"a name that is not UTF-8",
       [](const fs::path& d) { Text(d, "\x8c\xa9.txt"); },
       {"encrypt", "--json", "\x8c\xa9.txt"},
       "",
       0,
       {"done"},
       {"an_\x8c\xa9_*.txt", "conf", "ge_\x8c\xa9_*.txt", "\x8c\xa9.txt"}},
      {"no key file: nothing written, status 2",
       [](const fs::path& d) { Text(d, "a.txt"); },
       {"encrypt", "--json", "a.txt"},
       "",
       2,
       {},
       {"a.txt", "conf"},
       true},
      {"key with no key file", [](const fs::path&) {}, {"key"}, "", 2, {}, {"conf"}, true},
      {"key with a key file", [](const fs::path&) {}, {"key"}, "", 0, {}, {"conf"}},
      {"a key file that cannot be read (a folder has its name)",
       [](const fs::path& d) {
         fs::create_directory(d / "conf" / "tt.hed");
         Text(d, "a.txt");
       },
       {"encrypt", "a.txt"},
       "",
       2,
       {},
       {"a.txt", "conf"},
       true},
      {"key --create where a folder has the key's name",
       [](const fs::path& d) { fs::create_directory(d / "conf" / "tt.hed"); },
       {"key", "--create"},
       "",
       2,
       {},
       {"conf"},
       true},
      {"key --create without a conf folder makes none",
       [](const fs::path& d) { fs::remove(d / "conf"); },
       {"key", "--create"},
       "",
       2,
       {},
       {},
       true},
      {"key --create with no key file makes one",
       [](const fs::path&) {},
       {"key", "--create"},
       "",
       0,
       {},
       {"conf"},
       true},
      {"key --create never replaces one",
       [](const fs::path&) {},
       {"key", "--create"},
       "",
       2,
       {},
       {"conf"}},
      {"no command", [](const fs::path&) {}, {}, "", 2, {}, {"conf"}},
      {"an unknown command", [](const fs::path&) {}, {"shred", "a.txt"}, "", 2, {}, {"conf"}},
      {"an unknown option",
       [](const fs::path& d) { Text(d, "a.txt"); },
       {"encrypt", "--fast", "a.txt"},
       "",
       2,
       {},
       {"a.txt", "conf"}},
      {"no files", [](const fs::path&) {}, {"encrypt", "--json"}, "", 2, {}, {"conf"}},
      {"no names on standard input",
       [](const fs::path&) {},
       {"decrypt", "-"},
       "\n",
       2,
       {},
       {"conf"}},
      {"-C without its folder", [](const fs::path&) {}, {"encrypt", "-C"}, "", 2, {}, {"conf"}},
  };
  for (const Row& row : rows) {
    const TempDir dir;
    MakeConf(dir, row.no_key ? nullptr : kKey);
    row.make(dir);
    const std::string key_before = ReadFile(dir.path() / "conf" / "tt.hed");
    const CliRun run = RunCli({.folder = dir, .args = row.args, .input = row.input});
    EXPECT_EQ(run.status, row.status) << row.rule << "\n" << run.out << run.err;
    if (!row.outcomes.empty()) {
      EXPECT_THAT(OutcomeNames(run.out), ElementsAreArray(row.outcomes)) << row.rule;
    }
    // Not a terminal: no progress line, only the summary or the one line of a usage error.
    EXPECT_THAT(run.err, Not(HasSubstr("\r"))) << row.rule;
    if (row.status == 2 && row.args.size() != 1 && !row.no_key) {
      EXPECT_EQ(Lines(run.err).size(), 1u) << row.rule << ": " << run.err;
    }
    const std::vector<std::string> names = FileNames(dir);
    ASSERT_EQ(names.size(), row.left.size()) << row.rule << "\n" << ::testing::PrintToString(names);
    for (std::size_t i = 0; i < names.size(); ++i) {
      EXPECT_TRUE(std::regex_match(names[i], std::regex(Pattern(row.left[i]))))
          << row.rule << ": " << names[i] << " against " << row.left[i];
    }
    // The key is never shown, and never changed unless there was none.
    EXPECT_THAT(run.out + run.err, Not(HasSubstr(kKey))) << row.rule;
    if (!row.no_key) {
      EXPECT_EQ(ReadFile(dir.path() / "conf" / "tt.hed"), key_before) << row.rule;
    }
  }
}

// The missing key is named with its full path, with the two ways to make one.
TEST(CliTest, AMissingKeyIsNamedWithTheWaysToMakeOne) {
  const TempDir dir;
  MakeConf(dir, nullptr);
  Text(dir, "a.txt");
  const CliRun run = RunCli({.folder = dir, .args = {"encrypt", "a.txt"}});
  EXPECT_EQ(run.status, 2);
  EXPECT_THAT(run.err, HasSubstr((dir.path() / "conf" / "tt.hed").string()));
  EXPECT_THAT(run.err, HasSubstr("qevra-cli key --create"));
  EXPECT_TRUE(run.out.empty());
}

// The plain line: the path, the message and the files written, tab-separated; a workbook
// says how many of its cells stayed readable.
TEST(CliTest, ThePlainLineHoldsPathMessageAndOutputs) {
  const TempDir dir;
  MakeConf(dir);
  const testing::KindSample* book = testing::KindSamples::Instance().Find(u".xlsx");
  ASSERT_NE(book, nullptr);
  WriteFile(dir, "見積.xlsx", book->bytes);
  WriteFile(dir, "empty.txt", "");
  const CliRun run = RunCli({.folder = dir, .args = {"encrypt", "見積.xlsx", "empty.txt"}});
  ASSERT_EQ(run.status, 1) << run.err;
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 2u) << run.out;
  EXPECT_TRUE(std::regex_match(
      lines[0],
      std::regex(Pattern("見積.xlsx\t正常終了(数値・日付・数式 1 個は暗号化されていません)"
                         "\tan_見積_*.xlsx\tge_見積_*.xlsx"))))
      << lines[0];
  EXPECT_EQ(lines[1], "empty.txt\t文字が入力されていません");
  EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;  // the summary
}

// JSON: a name that is not UTF-8 is shown with U+FFFD and given in hex beside it.
TEST(CliTest, ANameThatIsNotUtf8IsGivenInHex) {
  const TempDir dir;
  MakeConf(dir);
  Text(dir, "a\xff.txt");
  const CliRun run = RunCli({.folder = dir, .args = {"encrypt", "--json", "a\xff.txt"}});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr("\"path\":\"a\xEF\xBF\xBD.txt\",\"path_hex\":\"61ff2e747874\""));
}

// -C: the key and the relative names are those of the folder given.
TEST(CliTest, MinusCRunsAsIfStartedInTheFolder) {
  const TempDir elsewhere;
  const TempDir dir;
  MakeConf(dir);
  Text(dir, "a.txt");
  const CliRun run = RunCli(
      {.folder = elsewhere, .args = {"-C", dir.path().string(), "encrypt", "--json", "a.txt"}});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(OutcomeNames(run.out), ElementsAreArray({"done"}));
  EXPECT_EQ(FileNames(dir).size(), 4u);
  EXPECT_TRUE(FileNames(elsewhere).empty());
}

// key --create under the usual umask makes a key its owner alone can read, and says how
// to keep it; key then shows where it is. A key others can read is reported with the fix.
TEST(CliTest, KeyFilesAreTheirOwnersAlone) {
  const TempDir dir;
  MakeConf(dir, nullptr);
  const fs::path key = dir.path() / "conf" / "tt.hed";
  const CliRun create = RunCli({.folder = dir, .args = {"key", "--create"}, .umask = 022});
  ASSERT_EQ(create.status, 0) << create.err;
  EXPECT_THAT(create.out, HasSubstr(key.string()));
  EXPECT_THAT(create.out, HasSubstr("鍵ファイルのコピーを安全な場所に保管してください"));
  struct stat st {};
  ASSERT_EQ(::stat(key.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(ReadFile(key).size(), 14u);

  const CliRun shown = RunCli({.folder = dir, .args = {"key"}});
  EXPECT_EQ(shown.status, 0);
  EXPECT_THAT(shown.out, HasSubstr(key.string()));
  EXPECT_THAT(shown.out, Not(HasSubstr("chmod")));
  EXPECT_THAT(shown.out, Not(HasSubstr(ReadFile(key))));

  ASSERT_EQ(::chmod(key.c_str(), 0644), 0);
  const CliRun open = RunCli({.folder = dir, .args = {"key"}});
  EXPECT_EQ(open.status, 0);
  EXPECT_THAT(open.out, HasSubstr("chmod 600 '" + key.string() + "'"));
  ASSERT_EQ(::stat(key.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);  // reported, never changed
}

// An installed copy (its data in ../share/qevra/conf) uses the launcher's user folder,
// and key --create makes that folder first, readable by its user alone.
TEST(CliTest, AnInstalledCopyUsesTheUsersQevraFolder) {
  const TempDir prefix;
  fs::create_directories(prefix.path() / "bin");
  fs::create_directories(prefix.path() / "share" / "qevra" / "conf");
  WriteFile(prefix.path() / "share" / "qevra" / "conf", "readme.txt", "readme");
  const fs::path program = prefix.path() / "bin" / "qevra-cli";
  fs::copy_file(CliProgram(), program);
  const fs::path home = prefix.path() / "home";
  fs::create_directory(home);
  const TempDir work;
  Text(work, "a.txt");
  const fs::path folder = home / ".local" / "share" / "qevra";

  const CliRun missing =
      RunCli({.program = program, .folder = work, .args = {"encrypt", "a.txt"}, .home = home});
  EXPECT_EQ(missing.status, 2);
  EXPECT_THAT(missing.err, HasSubstr((folder / "conf" / "tt.hed").string()));
  EXPECT_FALSE(fs::exists(folder));

  const CliRun create =
      RunCli({.program = program, .folder = work, .args = {"key", "--create"}, .home = home});
  ASSERT_EQ(create.status, 0) << create.err;
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_TRUE(fs::is_regular_file(folder / "conf" / "tt.hed"));

  const CliRun run = RunCli(
      {.program = program, .folder = work, .args = {"encrypt", "--json", "a.txt"}, .home = home});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(FileNames(work).size(), 3u);  // the outputs beside the input, not in the folder
}

// SIGINT and SIGTERM in the middle of a long run: the file in hand is stopped with nothing
// written for it, the rest reported as not run, the done ones stay whole; status 130.
TEST(CliTest, AnInterruptLeavesOnlyCompleteOutputs) {
  for (const int signal : {SIGINT, SIGTERM}) {
    const TempDir dir;
    MakeConf(dir);
    constexpr int kFiles = 3000;  // a few seconds of work: the signal comes well before the end
    std::string names;
    for (int i = 0; i < kFiles; ++i) {
      const std::string name = "f" + std::to_string(i) + ".txt";
      Text(dir, name, std::string(1999, 'a' + i % 26));
      names += name + '\n';
    }
    const Started started =
        StartCli({.folder = dir, .args = {"encrypt", "--json", "-"}, .input = names});
    // Once the first file is done.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(dir.path() / "f0.txt") || FileNames(dir).size() < kFiles + 3) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(::kill(started.pid, signal), 0);
    const CliRun run = Finish(started);
    EXPECT_EQ(run.status, 130) << run.err;
    const std::vector<std::string> outcomes = OutcomeNames(run.out);
    ASSERT_EQ(outcomes.size(), static_cast<std::size_t>(kFiles));
    std::size_t done = 0;
    std::size_t not_run = 0;
    for (const std::string& outcome : outcomes) {
      done += outcome == "done" ? 1 : 0;
      not_run += outcome == "not_run" ? 1 : 0;
      EXPECT_TRUE(outcome == "done" || outcome == "not_run" || outcome == "stopped") << outcome;
    }
    EXPECT_GE(done, 1u);
    EXPECT_GE(not_run, 1u) << "the run ended before the signal";
    EXPECT_EQ(FileNames(dir).size(), kFiles + 1 + 2 * done);  // the inputs, conf, the outputs
    EXPECT_FALSE(HasTemporary(dir));
    // Each an_ file is whole: the done files' outputs decrypt.
    const CliRun back = RunCli({.folder = dir, .args = {"decrypt", "--json", "-"}, .input = [&] {
                                  std::string an;
                                  for (const std::string& name : FileNames(dir)) {
                                    if (name.starts_with("an_")) {
                                      an += name + '\n';
                                    }
                                  }
                                  return an;
                                }()});
    EXPECT_EQ(back.status, 0) << back.out;
  }
}

// On a terminal, standard error shows each file as it starts, written over itself, and
// the line is cleared before the summary.
TEST(CliTest, ATerminalShowsTheFileInHand) {
  const TempDir dir;
  MakeConf(dir);
  Text(dir, "見積書.txt");
  Text(dir, "b.txt");
  const CliRun run = RunCli(
      {.folder = dir, .args = {"encrypt", "見積書.txt", "b.txt"}, .error_to_terminal = true});
  EXPECT_EQ(run.status, 0);
  const std::size_t first = run.err.find("\r[1/2] 見積書.txt");
  const std::size_t second = run.err.find("\r[2/2] b.txt");
  EXPECT_NE(first, std::string::npos) << run.err;
  EXPECT_NE(second, std::string::npos) << run.err;
  EXPECT_LT(first, second);
  EXPECT_THAT(run.err, HasSubstr("\r\x1b[Kqevra-cli: "));  // cleared, then the summary
}

TEST(CliTest, HelpAndVersion) {
  const TempDir dir;
  const CliRun help = RunCli({.folder = dir, .args = {"--help"}});
  EXPECT_EQ(help.status, 0);
  EXPECT_THAT(help.out, HasSubstr("使い方"));
  EXPECT_THAT(help.out, HasSubstr("find -print0"));
  const CliRun version = RunCli({.folder = dir, .args = {"--version"}});
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(std::regex_match(version.out, std::regex("qevra-cli [0-9]+\\.[0-9]+\\.[0-9]+\n")))
      << version.out;
}

}  // namespace
}  // namespace qevra::cli_test
