// tests/jobs/hostile_input_test.cc
//
// Broken and hostile inputs through the two file jobs: each must end in its documented
// failure, leave the input exactly as it was, and leave no output and no temporary file
// behind. The hostile packages are built here with libzip. The cases that bound memory and
// processor time, FIFOs and permission bits: hostile_input_posix_test.cc.
#include "tests/jobs/hostile_inputs.h"

namespace qevra::jobs {

using formats::Outcome;

namespace {

using namespace hostile;  // NOLINT(google-build-using-namespace)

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
  const auto read = formats::ReadDocx(dir.path() / ("fu_in_" + std::string(kStamp) + ".docx"));
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read.value, paragraphs);
}

// Tables whose padded size is far beyond what they hold: the cap refuses them in both
// directions, at the cost of what the file itself holds. Without it a 12 KB file became a
// table of 36 million cells and an an_ file of 36 MB, and 10 MB of commas took 670 MB.
// ---------------------------------------------------------------------------
// Files that cannot be read, folders and names that cannot be written.

// Something that is not a regular file, named like an input: refused at once in both
// directions, and left as it was. A folder cannot be read as a file even by root, for whom
// permissions stop nothing. (FIFOs: hostile_input_posix_test.cc; device names:
// hostile_input_windows_test.cc.)
TEST(HostileInputTest, WhatIsNotARegularFileIsUnreadableWithoutWaiting) {
  const struct {
    const char* what;
    fs::file_type type;
    std::function<void(const fs::path&)> make;
  } kinds[] = {
      {"a folder", fs::file_type::directory,
       [](const fs::path& path) { fs::create_directory(path); }},
  };
  for (const auto& kind : kinds) {
    ForEachKindBothWays([&](const KindWay& way) {
      const std::string why = std::string(kind.what) + " " + way.why;
      kind.make(way.input);
      EXPECT_EQ(OutcomeName(way.encrypt ? Encrypt(way.input) : Decrypt(way.input)),
                OutcomeName(way.encrypt ? way.sample.unreadable_outcome : Outcome::kReadError))
          << why;
      EXPECT_EQ(FileNames(way.dir), std::vector<std::string>{way.input.filename().string()}) << why;
      EXPECT_EQ(fs::symlink_status(way.input).type(), kind.type) << why;
      if (kind.type == fs::file_type::directory) {
        EXPECT_TRUE(fs::is_empty(way.input)) << why;
      }
    });
  }
}

// Bytes that a kind cannot read, named as an input and as an an_ file of the kind: each
// gives its kind's outcome and leaves the file alone.
TEST(HostileInputTest, WhatAKindCannotReadFailsInBothDirections) {
  ForEachKindBothWays([](const KindWay& way) {
    const fs::path& input = way.Write(way.sample.unreadable);
    if (way.encrypt) {
      for (const Variant variant : {Variant::kSingleFile, Variant::kBatch}) {
        EXPECT_EQ(OutcomeName(Encrypt(input, variant)), OutcomeName(way.sample.unreadable_outcome))
            << way.why;
      }
    } else {
      EXPECT_EQ(OutcomeName(Decrypt(input)), OutcomeName(way.sample.unreadable_an_outcome))
          << way.why;
    }
    ExpectOnlyTheInput(input, way.sample.unreadable, way.why);
  });
}

TEST(HostileInputTest, AnOutputNameTakenByAFolderFailsAndLeavesNoTemporaryFile) {
  const std::string stamped = std::string("_") + kStamp;
  const struct {
    const char* why;
    bool encrypt;
    std::string blocked;                 // a folder of this name and the row's suffix is in the way
    std::vector<std::string> want_left;  // and the suffix: left besides the input and the folder
  } cases[] = {
      {"the an_ file", true, kAnStem, {}},
      {"the source copy, after the an_ file", true, "ge_in" + stamped, {kAnStem}},
      {"the decrypted file", false, "fu_in" + stamped, {}},
  };
  for (const formats::FileKindRow& row : formats::FileKinds()) {
    const KindSample* sample = SampleOf(row);
    if (sample == nullptr) {
      continue;
    }
    const std::string suffix = SuffixOf(row);
    const std::string an_bytes = [&] {
      const TempDir source;
      EXPECT_EQ(OutcomeName(Encrypt(WriteFile(source, "in" + suffix, sample->bytes))),
                OutcomeName(Outcome::kDone))
          << suffix;
      return ReadFile(source.path() / (kAnStem + suffix));
    }();
    for (const auto& c : cases) {
      const std::string why = std::string(c.why) + ", " + suffix;
      const TempDir dir;
      const std::string& bytes = c.encrypt ? sample->bytes : an_bytes;
      const fs::path input = WriteFile(dir, (c.encrypt ? "in" : kAnStem) + suffix, bytes);
      const std::string blocked = c.blocked + suffix;
      fs::create_directory(dir.path() / blocked);
      WriteFile(dir.path() / blocked, "keep", "kept");

      EXPECT_EQ(OutcomeName(c.encrypt ? Encrypt(input) : Decrypt(input)),
                OutcomeName(Outcome::kOtherFailure))
          << why;
      std::vector<std::string> want = {input.filename().string(), blocked};
      for (const std::string& left : c.want_left) {
        want.push_back(left + suffix);
      }
      std::sort(want.begin(), want.end());
      EXPECT_EQ(FileNames(dir), want) << why;
      EXPECT_EQ(FileNames(dir.path() / blocked), std::vector<std::string>{"keep"}) << why;
      EXPECT_TRUE(ReadFile(input) == bytes) << why << ": the input changed";
    }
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
  struct Input {
    std::string why;
    std::string name;
    std::string bytes;
  };
  // Every kind's sample, and a document whose byte copy takes several blocks.
  std::vector<Input> inputs;
  for (const formats::FileKindRow& row : formats::FileKinds()) {
    if (const KindSample* sample = SampleOf(row)) {
      inputs.push_back(
          {.why = SuffixOf(row), .name = "in" + SuffixOf(row), .bytes = sample->bytes});
    }
  }
  inputs.push_back(
      {.why = "a document with a picture", .name = "in.docx", .bytes = DocxWithPicture()});
  for (const Input& input : inputs) {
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
      ExpectOnlyTheInput(path, input.bytes, input.why + ", encrypted");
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
      ExpectOnlyTheInput(path, an_bytes, input.why + ", decrypted");
    }
  }
}

}  // namespace
}  // namespace qevra::jobs
