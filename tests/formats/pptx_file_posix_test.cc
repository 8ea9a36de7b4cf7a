// tests/formats/pptx_file_posix_test.cc
//
// What the PowerPoint reader and writer cost on hostile decks that are small on disk: each
// is read (and, when it reads, written again) in a child process whose peak memory and
// processor time are bounded.
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "formats/pptx_file.h"
#include "tests/formats/pptx_deck_cases.h"
#include "tests/formats/pptx_decks.h"
#include "tests/support/process_usage.h"
#include "tests/support/sanitized.h"
#include "tests/support/zip_builder.h"

namespace qevra::formats {
namespace {

using namespace pptx_decks;

#ifndef QEVRA_TEST_SANITIZED
[[noreturn]] void ReadWriteAndExitOnBounds(const std::string& bytes, PptxStatus want) {
  // The child starts with its parent's memory, the test's decks included: the peak is
  // counted from here.
  testing_support::ResetPeakMemory();
  const testing_support::ProcessUsage before = testing_support::UsageSoFar();
  const PptxRead read = ReadPptxFromBytes(bytes);
  bool written = true;
  std::size_t output = 0;
  if (read.status == PptxStatus::kRead) {
    std::vector<std::u16string> digits;
    for (std::size_t i = 0; i < read.texts.size(); ++i)
      digits.push_back(DigitsFor(i));
    const auto an = BuildPptx(*read.layout, digits);
    written = an.has_value() && ReadPptxFromBytes(*an).texts == digits;
    output = an ? an->size() : 0;
  }
  const testing_support::ProcessUsage after = testing_support::UsageSoFar();
  const double seconds = after.cpu_seconds - before.cpu_seconds;
  const auto peak_mib = static_cast<long>((after.peak_bytes - before.peak_bytes) >> 20);
  std::fprintf(stderr, "status %d, written %d (%zu bytes), peak %ld MiB, %.2f s\n",
               static_cast<int>(read.status), written ? 1 : 0, output, peak_mib, seconds);
  std::exit(read.status == want && written && peak_mib <= 300 && seconds <= 6.0 ? 0 : 1);
}

std::string ManySlides(std::size_t count) {
  Deck deck;
  for (std::size_t i = 0; i < count; ++i)
    deck.slides.push_back({.shapes = Sp(2, P("スライド" + std::to_string(i)))});
  return DeckBytes(deck).value_or("");
}

TEST(PptxReadTest, HostileShapesStayWithinMemoryAndTime) {
  // A picture of half a gigabyte of zeros, a few hundred kilobytes stored: it is copied as
  // stored and never unpacked.
  Deck bomb{
      .slides = {{.shapes = Sp(2, P("写真")) + Pic(3, "rIdI"),
                  .links = {{.id = "rIdI", .type = "image", .target = "../media/image1.png"}}}}};
  std::string bomb_bytes = DeckBytes(bomb).value_or("");
  bomb_bytes = testing_support::ZipWithEntries(
                   bomb_bytes,
                   {{.name = "ppt/media/image1.png",
                     .size = std::uint64_t{512} << 20,
                     .fill = [](std::uint64_t,
                                std::span<char> out) { std::fill(out.begin(), out.end(), '\0'); }}})
                   .value_or("");
  std::string paragraphs;
  for (int i = 0; i < 100'001; ++i)
    paragraphs += "<a:p/>";
  const struct {
    const char* rule;
    std::string bytes;
    PptxStatus want;
  } kCases[] = {
      {"4,096 slides", ManySlides(kMaxPptxSlides), PptxStatus::kRead},
      {"one slide more", ManySlides(kMaxPptxSlides + 1), PptxStatus::kUnreadable},
      {"a zip bomb among the pictures", bomb_bytes, PptxStatus::kRead},
      {"one paragraph more than the cap",
       DeckBytes({.slides = {{.shapes = Sp(2, paragraphs)}}}).value_or(""),
       PptxStatus::kUnreadable},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.rule);
    ASSERT_FALSE(c.bytes.empty());
    ASSERT_LT(c.bytes.size(), std::size_t{16} << 20) << "small on disk";
    EXPECT_EXIT(ReadWriteAndExitOnBounds(c.bytes, c.want), ::testing::ExitedWithCode(0), "peak");
  }
}
#endif

}  // namespace
}  // namespace qevra::formats
