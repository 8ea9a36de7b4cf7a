// tests/jobs/hostile_input_test.cc
//
// Broken and hostile inputs through the two file jobs: each must end in its documented
// failure, leave the input exactly as it was, and leave no output and no temporary file
// behind. The hostile packages are built here with libzip.
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include "core/atomic_file.h"
#include "formats/docx_file.h"
#include "jobs/decrypt_job.h"
#include "jobs/encrypt_job.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unprivileged.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QEVRA_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QEVRA_TEST_SANITIZED 1
#endif
#endif

namespace qevra::jobs {
namespace {

namespace fs = std::filesystem;
using testing_support::FileNames;
using testing_support::ReadFile;
using testing_support::RunUnprivileged;
using testing_support::TempDir;
using testing_support::WriteFile;

constexpr core::CipherParams kCipher = {.tobisu = 23, .rtnum = 417};
constexpr char kStamp[] = "2024-01-02_03-04-05";
// Inputs are named "in" + suffix; an_ files "an_in_" + stamp + suffix, base name "in_".
constexpr char kAnStem[] = "an_in_2024-01-02_03-04-05";
constexpr char16_t kBaseName[] = u"in_";

Outcome Encrypt(const fs::path& input, Variant variant = Variant::kSingleFile) {
  return EncryptFile(input, {.cipher = kCipher, .run_stamp = kStamp, .variant = variant}).outcome;
}

Outcome Decrypt(const fs::path& an_file) {
  return DecryptFile(an_file, kBaseName, {.cipher = kCipher, .run_stamp = kStamp}).outcome;
}

// ---------------------------------------------------------------------------
// Packages: a real document from BuildDocx with one part replaced or added.

// The content of a part: `frame` with its one "@" standing for `repeat` copies of
// `byte` (of `piece`, when that is given), produced as libzip reads it, so a part of
// hundreds of megabytes never exists.
struct LazyPart {
  std::string frame;
  char byte = 'a';
  std::uint64_t repeat = 0;
  std::string piece;
  std::uint64_t offset = 0;
  zip_error_t error{};

  std::uint64_t Size() const {
    return frame.size() - 1 + repeat * (piece.empty() ? 1 : piece.size());
  }

  void Fill(char* out, std::uint64_t count) {
    const std::uint64_t at = frame.find('@');
    const std::uint64_t length = Size() - (frame.size() - 1);
    for (std::uint64_t i = 0; i < count;) {
      const std::uint64_t position = offset + i;
      if (position < at) {
        out[i++] = frame[position];
      } else if (position < at + length && !piece.empty()) {
        out[i++] = piece[(position - at) % piece.size()];
      } else if (position < at + length) {
        const std::uint64_t run = std::min(count - i, at + length - position);
        std::memset(out + i, byte, run);
        i += run;
      } else {
        out[i++] = frame[position - length + 1];
      }
    }
    offset += count;
  }

  static zip_int64_t Callback(void* state, void* data, zip_uint64_t length,
                              zip_source_cmd_t command) {
    auto& part = *static_cast<LazyPart*>(state);
    switch (command) {
      case ZIP_SOURCE_OPEN:
        part.offset = 0;
        return 0;
      case ZIP_SOURCE_READ: {
        const std::uint64_t count = std::min<std::uint64_t>(length, part.Size() - part.offset);
        part.Fill(static_cast<char*>(data), count);
        return static_cast<zip_int64_t>(count);
      }
      case ZIP_SOURCE_CLOSE:
      case ZIP_SOURCE_FREE:
        return 0;
      case ZIP_SOURCE_STAT: {
        auto* stat = static_cast<zip_stat_t*>(data);
        zip_stat_init(stat);
        stat->size = part.Size();
        stat->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
      }
      case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&part.error, data, length);
      case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                              -1);
      default:
        zip_error_set(&part.error, ZIP_ER_INVAL, 0);
        return -1;
    }
  }
};

// `docx` with part `name` replaced (or added) by `part`, deflated unless `stored`.
std::string WithPart(const std::string& docx, const char* name, LazyPart part,
                     bool stored = false) {
  const TempDir dir;
  const fs::path path = WriteFile(dir, "package.docx", docx);
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), 0, &error);
  EXPECT_NE(archive, nullptr) << "zip_open error " << error;
  if (archive == nullptr) {
    return "";
  }
  zip_source_t* content = zip_source_function(archive, &LazyPart::Callback, &part);
  const zip_int64_t index = zip_file_add(archive, name, content, ZIP_FL_OVERWRITE);
  EXPECT_GE(index, 0) << zip_strerror(archive);
  EXPECT_EQ(zip_set_file_compression(archive, static_cast<zip_uint64_t>(index),
                                     stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 1),
            0);
  EXPECT_EQ(zip_close(archive), 0) << zip_strerror(archive);
  return ReadFile(path);
}

std::string MainPartFrame(std::string_view doctype, std::string_view text) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>" + std::string(doctype) +
         "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
         "<w:body><w:p><w:r><w:t>" +
         std::string(text) + "</w:t></w:r></w:p></w:body></w:document>";
}

std::string SmallDocx() {
  return *formats::BuildDocx({u"一つ目の段落", u"", u"three"});
}

std::string WithMainPart(std::string xml) {
  return WithPart(SmallDocx(), "word/document.xml", {.frame = xml + "@"});
}

// A well-formed main part of about 200 MB, nearly all one letter in one paragraph,
// deflated to a few hundred kilobytes. Built once: deflating it takes a moment.
const std::string& ZipBomb() {
  static const std::string bomb = WithPart(SmallDocx(), "word/document.xml",
                                           {.frame = MainPartFrame("", "@"), .repeat = 200 << 20});
  return bomb;
}

constexpr char kWordNamespace[] = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

// 63 MiB of empty paragraphs in their shortest form, the main namespace as the default:
// over a thousand times as many as a document may hold, packed into about 64 KB.
std::string ManyEmptyParagraphs() {
  return WithPart(SmallDocx(), "word/document.xml",
                  {.frame = std::string("<document xmlns=\"") + kWordNamespace +
                            "\"><body>@</body>" + "</document>",
                   .repeat = (63 << 20) / 4,
                   .piece = "<p/>"});
}

// A main part of one paragraph and, before it, a token of `length` letters: its shape is
// `frame`, whose "@" stands for the letters.
std::string WithLongToken(std::string_view frame, std::uint64_t length) {
  return WithPart(SmallDocx(), "word/document.xml",
                  {.frame = std::string(frame), .repeat = length});
}

std::string BillionLaughs() {
  std::string doctype = "<!DOCTYPE w:document [<!ENTITY l0 \"lol\">";
  for (int i = 1; i <= 9; ++i) {
    doctype += "<!ENTITY l" + std::to_string(i) + " \"";
    for (int j = 0; j < 10; ++j) {
      doctype += "&l" + std::to_string(i - 1) + ";";
    }
    doctype += "\">";
  }
  doctype += "]>";
  return WithMainPart(MainPartFrame(doctype, "&l9;"));
}

// ---------------------------------------------------------------------------
// What a failed job must leave: the input alone, byte for byte as it was.

void ExpectOnlyTheInput(const fs::path& input, const std::string& bytes, const std::string& why) {
  EXPECT_EQ(FileNames(input.parent_path()), std::vector<std::string>{input.filename().string()})
      << why;
  EXPECT_TRUE(ReadFile(input) == bytes) << why << ": the input changed";
}

TEST(HostileInputTest, BrokenAndHostileFilesFailInBothDirections) {
  const std::string docx = SmallDocx();
  ASSERT_LT(ZipBomb().size(), std::size_t{4} << 20) << "the bomb must be small on disk";
  const struct {
    const char* why;
    const char* suffix;
    std::string bytes;
    Outcome encrypt_want;
    Outcome decrypt_want;
  } cases[] = {
      {"a .docx that is not a zip", ".docx", "This is plain text, not a package.",
       Outcome::kWordReadError, Outcome::kReadError},
      {"a zip cut in half", ".docx", docx.substr(0, docx.size() / 2), Outcome::kWordReadError,
       Outcome::kReadError},
      {"a zip bomb", ".docx", ZipBomb(), Outcome::kWordReadError, Outcome::kReadError},
      {"more paragraphs than a document may hold", ".docx", ManyEmptyParagraphs(),
       Outcome::kWordReadError, Outcome::kReadError},
      {"a DOCTYPE with entity expansion", ".docx", BillionLaughs(), Outcome::kWordReadError,
       Outcome::kReadError},
      {"a main part that is not well-formed", ".docx",
       WithMainPart(MainPartFrame("", "</w:p>unbalanced")), Outcome::kWordReadError,
       Outcome::kReadError},
      {"a CSV with an unterminated quote", ".csv", "a,\"b\r\nc,d\r\n", Outcome::kUnreadableText,
       Outcome::kReadError},
  };
  for (const auto& c : cases) {
    {
      const TempDir dir;
      const fs::path input = WriteFile(dir, std::string("in") + c.suffix, c.bytes);
      EXPECT_EQ(Encrypt(input, Variant::kSingleFile), c.encrypt_want) << c.why;
      EXPECT_EQ(Encrypt(input, Variant::kBatch), c.encrypt_want) << c.why;
      ExpectOnlyTheInput(input, c.bytes, std::string(c.why) + ", encrypted");
    }
    {
      const TempDir dir;
      const fs::path an_file = WriteFile(dir, kAnStem + std::string(c.suffix), c.bytes);
      EXPECT_EQ(Decrypt(an_file), c.decrypt_want) << c.why;
      ExpectOnlyTheInput(an_file, c.bytes, std::string(c.why) + ", decrypted");
    }
  }
}

// The line `key` of /proc/self/status ("VmRSS:", "VmHWM:") in bytes, or 0.
std::uintmax_t StatusBytes(std::string_view key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(key)) {
      return std::strtoull(line.c_str() + key.size(), nullptr, 10) * 1024;  // kB
    }
  }
  return 0;
}

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Runs `job` and exits with 0 when it gave `want` while the peak memory grew by at most
// `most_bytes` and it took at most `most_cpu_seconds` of processor time. Run in a child
// process (a death test): the peak is the job's own, since the child's high-water mark,
// which it takes over from the test process, is first reset to what it holds now
// (/proc/self/clear_refs), so what the tests before it allocated never counts.
[[noreturn, maybe_unused]] void ExitOnBounds(const std::function<Outcome()>& job, Outcome want,
                                             std::uintmax_t most_bytes, double most_cpu_seconds) {
  std::ofstream clear_refs("/proc/self/clear_refs");
  clear_refs << "5" << std::flush;
  const bool reset = static_cast<bool>(clear_refs);
  const std::uintmax_t start = StatusBytes("VmRSS:");
  const double cpu_before = CpuSeconds();
  const Outcome outcome = job();
  const double cpu = CpuSeconds() - cpu_before;
  const std::uintmax_t peak = StatusBytes("VmHWM:");
  const std::uintmax_t grew = peak > start ? peak - start : 0;
  std::fprintf(stderr, "%s, memory grew by %ju MiB, %.2f s of processor time\n",
               std::string(OutcomeName(outcome)).c_str(), grew >> 20, cpu);
  const bool measured = reset && start > 0 && peak > 0;
  std::exit(measured && outcome == want && grew <= most_bytes && cpu <= most_cpu_seconds ? 0 : 1);
}

TEST(HostileInputTest, AHugeTextFileFailsOnItsCountAndLeavesNothing) {
  const std::size_t size = std::size_t{50} << 20;
  const TempDir dir;
  const fs::path input = WriteFile(dir, "in.txt", std::string(size, 'a'));
  EXPECT_EQ(Encrypt(input, Variant::kSingleFile), Outcome::kTooManyCharacters);
  EXPECT_EQ(Encrypt(input, Variant::kBatch), Outcome::kTooManyCharacters);
  EXPECT_EQ(FileNames(dir), std::vector<std::string>{"in.txt"});
  EXPECT_EQ(fs::file_size(input), size);
#ifndef QEVRA_TEST_SANITIZED  // the sanitizers keep freed memory and inflate every figure
  // The bytes and one decoded copy are three times the size; twice that is the most.
  EXPECT_EXIT(
      ExitOnBounds([&] { return Encrypt(input); }, Outcome::kTooManyCharacters, 6 * size, 600),
      ::testing::ExitedWithCode(0), "kTooManyCharacters, memory grew by");
#endif
}

// Each file inflates to about 60 MB. Reading and parsing that is well under a second
// here; a parser fed in small pieces that scans an unfinished token again on each piece
// took 20 to 40 s on the long tokens, and the paragraphs, kept, took over a gigabyte.
TEST(HostileInputTest, HugeTokensAndParagraphCountsCostTimeAndMemoryLinearInTheirSize) {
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
       Outcome::kWordReadError},
      {"many empty paragraphs", ManyEmptyParagraphs(), Outcome::kWordReadError},
  };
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
#ifndef QEVRA_TEST_SANITIZED  // the sanitizers keep freed memory and slow every step
    // The part is held twice while it is handed to the parser, and the parser keeps a long
    // name or value once more (about 3.5 times the part's size here): six times at most, and
    // at most 10 s.
    const TempDir child_dir;
    const fs::path child_input = WriteFile(child_dir, "in.docx", c.bytes);
    EXPECT_EXIT(ExitOnBounds([&] { return Encrypt(child_input); }, c.want, 6 * kLength, 10.0),
                ::testing::ExitedWithCode(0), "memory grew by");
#endif
  }
}

// A document that takes the reader a while, and that it reads whole when not stopped:
// 60 MB of short lines in a paragraph's properties, which are skipped, each line one
// piece of text for the parser's handler. The batch tools ask for a stop when their
// window closes.
TEST(HostileInputTest, AStopRequestedDuringALongWordFileEndsItWithNothingWritten) {
  const std::string bytes =
      WithPart(SmallDocx(), "word/document.xml",
               {.frame = std::string("<w:document xmlns:w=\"") + kWordNamespace +
                         "\"><w:body><w:p><w:pPr>@</w:pPr></w:p></w:body></w:document>",
                .repeat = 30'000'000,
                .piece = "a\n"});
  {
    const TempDir dir;
    ASSERT_EQ(Encrypt(WriteFile(dir, "in.docx", bytes)), Outcome::kDone) << "not stopped";
  }
  for (const bool encrypt : {true, false}) {
    SCOPED_TRACE(encrypt ? "encrypted" : "decrypted");
    const TempDir dir;
    const fs::path input =
        WriteFile(dir, encrypt ? "in.docx" : kAnStem + std::string(".docx"), bytes);
    for (const bool before : {true, false}) {
      std::stop_source stop;
      if (before)
        stop.request_stop();
      std::thread closing;
      if (!before) {
        closing = std::thread([&] {
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
          stop.request_stop();
        });
      }
      const auto started = std::chrono::steady_clock::now();
      const Outcome outcome =
          encrypt ? EncryptFile(input,
                                {.cipher = kCipher, .run_stamp = kStamp, .stop = stop.get_token()})
                        .outcome
                  : DecryptFile(input, kBaseName,
                                {.cipher = kCipher, .run_stamp = kStamp, .stop = stop.get_token()})
                        .outcome;
      const double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      if (closing.joinable())
        closing.join();
      EXPECT_EQ(outcome, Outcome::kStopped) << (before ? "stopped before" : "stopped while read");
      EXPECT_LT(seconds, 20.0) << "a stop ends the file soon";
      ExpectOnlyTheInput(input, bytes, before ? "stopped before" : "stopped while read");
    }
  }
}

// The largest an_ document the encryption job can make: 100,000 paragraphs, 2000 of them
// one character each. The program reads it back and decrypts it.
TEST(HostileInputTest, TheLargestWordOutputDecryptsBack) {
  std::vector<std::u16string> paragraphs(formats::kMaxDocxParagraphs);
  for (std::size_t i = 0; i < kCharacterLimit; ++i)
    paragraphs[i * (formats::kMaxDocxParagraphs / kCharacterLimit)] = i % 2 == 0 ? u"字" : u"\t";
  const TempDir dir;
  const fs::path input = WriteFile(dir, "in.docx", *formats::BuildDocx(paragraphs));
  ASSERT_EQ(Encrypt(input), Outcome::kDone);
  const fs::path an_file = dir.path() / (kAnStem + std::string(".docx"));
  ASSERT_EQ(Decrypt(an_file), Outcome::kDone);
  EXPECT_EQ(formats::ReadDocxParagraphs(dir.path() / ("fu_in_" + std::string(kStamp) + ".docx")),
            paragraphs);
}

// Tables whose padded size is far beyond what they hold: the cap refuses them in both
// directions, at the cost of what the file itself holds. Without it a 12 KB file became a
// table of 36 million cells and an an_ file of 36 MB, and 10 MB of commas took 670 MB.
TEST(HostileInputTest, ATableThatPadsToAbsurdSizeIsRefused) {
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
      EXPECT_EQ(job(), want) << why;
      if (encrypt) {
        EXPECT_EQ(Encrypt(input, Variant::kBatch), want) << why;
      }
      ExpectOnlyTheInput(input, c.bytes, why);
#ifndef QEVRA_TEST_SANITIZED
      EXPECT_EXIT(ExitOnBounds(job, want, c.most_bytes, 5), ::testing::ExitedWithCode(0), "")
          << why;
#endif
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
    EXPECT_EXIT(ExitOnBounds([&] { return Encrypt(input); }, c.want, 32u << 20, 60),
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
  for (const auto& c : cases) {
    const TempDir dir;
    const std::string name = kAnStem + std::string(c.suffix);
    const fs::path input = SparseFile(dir, name, kSize, c.prefix, "");
    EXPECT_EQ(OutcomeName(Decrypt(input)), OutcomeName(Outcome::kReadError)) << c.why;
    EXPECT_EQ(FileNames(dir), std::vector<std::string>{name}) << c.why;
#ifndef QEVRA_TEST_SANITIZED  // the sanitizers keep freed memory and inflate every figure
    EXPECT_EXIT(ExitOnBounds([&] { return Decrypt(input); }, Outcome::kReadError, 16u << 20, 10),
                ::testing::ExitedWithCode(0), "kReadError, memory grew by")
        << c.why;
#endif
  }
}

// ---------------------------------------------------------------------------
// Files that cannot be read, folders and names that cannot be written.

// Something that is not a regular file, named like an input: refused at once in both
// directions (a FIFO without a writer is never waited on), and left as it was. A folder
// cannot be read as a file even by root, for whom permissions stop nothing.
TEST(HostileInputTest, WhatIsNotARegularFileIsUnreadableWithoutWaiting) {
  const struct {
    const char* what;
    fs::file_type type;
    std::function<void(const fs::path&)> make;
  } kinds[] = {
      {"a folder", fs::file_type::directory,
       [](const fs::path& path) { fs::create_directory(path); }},
      {"a FIFO", fs::file_type::fifo,
       [](const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
  };
  const struct {
    const char* suffix;
    Outcome encrypt_want;
  } cases[] = {
      {".txt", Outcome::kUnreadableText},
      {".csv", Outcome::kUnreadableText},
      {".docx", Outcome::kWordReadError},
  };
  for (const auto& kind : kinds) {
    for (const auto& c : cases) {
      for (const bool encrypt : {true, false}) {
        const std::string why =
            std::string(kind.what) + " " + c.suffix + (encrypt ? " encrypted" : " decrypted");
        const TempDir dir;
        const fs::path input = dir.path() / ((encrypt ? "in" : kAnStem) + std::string(c.suffix));
        kind.make(input);
        EXPECT_EQ(encrypt ? Encrypt(input) : Decrypt(input),
                  encrypt ? c.encrypt_want : Outcome::kReadError)
            << why;
        EXPECT_EQ(FileNames(dir), std::vector<std::string>{input.filename().string()}) << why;
        EXPECT_EQ(fs::symlink_status(input).type(), kind.type) << why;
        if (kind.type == fs::file_type::directory) {
          EXPECT_TRUE(fs::is_empty(input)) << why;
        }
      }
    }
  }
}

// Root reads any file and writes into any folder whatever their permissions, so the next
// two cases run as an ordinary user (see RunUnprivileged).
void CheckAFileWithoutReadPermissionIsUnreadable() {
  const struct {
    const char* suffix;
    std::string bytes;
    Outcome encrypt_want;
  } cases[] = {
      {".txt", "text", Outcome::kUnreadableText},
      {".csv", "a,b\r\n", Outcome::kUnreadableText},
      {".docx", SmallDocx(), Outcome::kWordReadError},
  };
  for (const auto& c : cases) {
    for (const bool encrypt : {true, false}) {
      const TempDir dir;
      const fs::path input =
          WriteFile(dir, (encrypt ? "in" : kAnStem) + std::string(c.suffix), c.bytes);
      fs::permissions(input, fs::perms::none);
      EXPECT_EQ(encrypt ? Encrypt(input) : Decrypt(input),
                encrypt ? c.encrypt_want : Outcome::kReadError)
          << c.suffix << (encrypt ? " encrypted" : " decrypted");
      fs::permissions(input, fs::perms::owner_read | fs::perms::owner_write);
      ExpectOnlyTheInput(input, c.bytes, c.suffix);
    }
  }
}

void CheckAFolderThatCannotBeWrittenTakesNoOutput() {
  const std::string an_text = [] {
    const TempDir dir;
    EXPECT_EQ(Encrypt(WriteFile(dir, "in.txt", "text")), Outcome::kDone);
    return ReadFile(dir.path() / (kAnStem + std::string(".txt")));
  }();
  for (const bool encrypt : {true, false}) {
    const TempDir dir;
    const std::string bytes = encrypt ? "text" : an_text;
    const fs::path input = WriteFile(dir, (encrypt ? "in" : kAnStem) + std::string(".txt"), bytes);
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(encrypt ? Encrypt(input) : Decrypt(input), Outcome::kOtherFailure) << encrypt;
    fs::permissions(dir, fs::perms::owner_all);
    ExpectOnlyTheInput(input, bytes, encrypt ? "encrypted" : "decrypted");
  }
}

TEST(HostileInputTest, AFileWithoutReadPermissionIsUnreadable) {
  RunUnprivileged(&CheckAFileWithoutReadPermissionIsUnreadable);
}

TEST(HostileInputTest, AFolderThatCannotBeWrittenTakesNoOutput) {
  RunUnprivileged(&CheckAFolderThatCannotBeWrittenTakesNoOutput);
}

TEST(HostileInputTest, AnOutputNameTakenByAFolderFailsAndLeavesNoTemporaryFile) {
  const std::string stamped = std::string("_") + kStamp;
  const struct {
    const char* why;
    bool encrypt;
    const char* input;
    std::string bytes;
    std::string blocked;                 // a folder with this name is in the way
    std::vector<std::string> want_left;  // besides the input and the folder
  } cases[] = {
      {"the an_ text file", true, "in.txt", "text", kAnStem + std::string(".txt"), {}},
      {"the an_ table", true, "in.csv", "a,b\r\n", kAnStem + std::string(".csv"), {}},
      {"the an_ document", true, "in.docx", SmallDocx(), kAnStem + std::string(".docx"), {}},
      {"the source copy, after the an_ file",
       true,
       "in.txt",
       "text",
       "ge_in" + stamped + ".txt",
       {kAnStem + std::string(".txt")}},
      {"the decrypted file", false, "", "", "fu_in" + stamped + ".txt", {}},
  };
  for (const auto& c : cases) {
    const TempDir dir;
    fs::path input;
    std::string bytes = c.bytes;
    if (c.encrypt) {
      input = WriteFile(dir, c.input, bytes);
    } else {
      const TempDir source;
      ASSERT_EQ(Encrypt(WriteFile(source, "in.txt", "text")), Outcome::kDone);
      bytes = ReadFile(source.path() / (kAnStem + std::string(".txt")));
      input = WriteFile(dir, kAnStem + std::string(".txt"), bytes);
    }
    fs::create_directory(dir.path() / c.blocked);
    WriteFile(dir.path() / c.blocked, "keep", "kept");

    EXPECT_EQ(c.encrypt ? Encrypt(input) : Decrypt(input), Outcome::kOtherFailure) << c.why;
    std::vector<std::string> want = c.want_left;
    want.push_back(input.filename().string());
    want.push_back(c.blocked);
    std::sort(want.begin(), want.end());
    EXPECT_EQ(FileNames(dir), want) << c.why;
    EXPECT_EQ(FileNames(dir.path() / c.blocked), std::vector<std::string>{"keep"}) << c.why;
    EXPECT_TRUE(ReadFile(input) == bytes) << c.why << ": the input changed";
  }
}

// ---------------------------------------------------------------------------
// A disk that fills up: every block written goes through the seam, which refuses a block
// once the room left is used up.

std::size_t room_left = 0;

bool WriteIntoRoomLeft(std::size_t bytes) {
  if (bytes > room_left) {
    return false;
  }
  room_left -= bytes;
  return true;
}

// A disk with room for `bytes` more while the object lives.
class DiskWithRoomFor {
 public:
  explicit DiskWithRoomFor(std::size_t bytes) {
    room_left = bytes;
    core::SetWriteBlockForTesting(&WriteIntoRoomLeft);
  }
  DiskWithRoomFor(const DiskWithRoomFor&) = delete;
  DiskWithRoomFor& operator=(const DiskWithRoomFor&) = delete;
  ~DiskWithRoomFor() { core::SetWriteBlockForTesting(nullptr); }
};

// A document with 256 KiB of incompressible picture data besides its text: its byte copy
// is written in several blocks.
std::string DocxWithPicture() {
  std::mt19937 random(7);
  std::string noise(256 * 1024, '\0');
  for (char& c : noise) {
    c = static_cast<char>(random());
    c = c == '@' ? '#' : c;  // "@" marks the end of the frame
  }
  LazyPart picture = {.frame = noise + "@"};
  return WithPart(SmallDocx(), "word/media/image1.bin", std::move(picture), /*stored=*/true);
}

TEST(HostileInputTest, ADiskThatFillsUpLeavesNoPartialOutput) {
  const struct {
    const char* why;
    const char* name;
    std::string bytes;
  } inputs[] = {
      {"text", "in.txt", "本文\r\n"},
      {"table", "in.csv", "a,\"b,c\"\r\n,\r\n"},
      {"document", "in.docx", DocxWithPicture()},
  };
  for (const auto& input : inputs) {
    // What a disk with room to spare makes, to size the rows below.
    const TempDir full;
    const fs::path original = WriteFile(full, input.name, input.bytes);
    ASSERT_EQ(Encrypt(original), Outcome::kDone) << input.why;
    const std::string suffix = fs::path(input.name).extension().string();
    const fs::path an_file = full.path() / (kAnStem + suffix);
    const std::size_t an_size = ReadFile(an_file).size();
    ASSERT_GT(an_size, 0u);

    for (const std::size_t room : {std::size_t{0}, an_size - 1}) {
      const TempDir dir;
      const fs::path path = WriteFile(dir, input.name, input.bytes);
      Outcome outcome;
      {
        const DiskWithRoomFor disk(room);
        outcome = Encrypt(path);
      }
      EXPECT_EQ(outcome, Outcome::kOtherFailure) << input.why << ", room " << room;
      ExpectOnlyTheInput(path, input.bytes, std::string(input.why) + ", encrypted");
    }
    if (input.bytes.size() > 64 * 1024) {
      // The an_ file fits, the copy runs out of room after its first block: the an_ file
      // stays, the copy does not.
      const TempDir dir;
      const fs::path path = WriteFile(dir, input.name, input.bytes);
      Outcome outcome;
      {
        const DiskWithRoomFor disk(an_size + 64 * 1024 + 1);
        outcome = Encrypt(path);
      }
      EXPECT_EQ(outcome, Outcome::kOtherFailure) << input.why;
      EXPECT_EQ(FileNames(dir), (std::vector<std::string>{kAnStem + suffix, input.name}))
          << input.why;
      EXPECT_TRUE(ReadFile(dir.path() / (kAnStem + suffix)) == ReadFile(an_file)) << input.why;
    }

    for (const std::size_t room : {std::size_t{0}, std::size_t{1}}) {
      const TempDir dir;
      const std::string an_bytes = ReadFile(an_file);
      const fs::path path = WriteFile(dir, kAnStem + suffix, an_bytes);
      Outcome outcome;
      {
        const DiskWithRoomFor disk(room);
        outcome = Decrypt(path);
      }
      EXPECT_EQ(outcome, Outcome::kOtherFailure) << input.why << ", room " << room;
      ExpectOnlyTheInput(path, an_bytes, std::string(input.why) + ", decrypted");
    }
  }
}

}  // namespace
}  // namespace qevra::jobs
