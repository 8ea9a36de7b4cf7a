// tests/formats/zip_writer_test.cc
//
// The one-pass zip writer: new entries deflated, entries of another package copied as
// they are stored there (never inflated), a zip that libzip opens with its consistency
// checks, and a sink that refuses bytes ending the write.
#include "formats/zip_writer.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/zip_builder.h"

namespace qevra::formats::open_xml {
namespace {

using testing_support::ZipEntry;
using testing_support::ZipMethod;

// Concatenates piece `times` times; a count of zero or less gives an empty string.
std::string Repeated(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i)
    out += piece;
  return out;
}

// The item's bytes as stored in `package`.
std::string StoredBytes(Package& package, std::string_view name) {
  // Stays empty when the item is missing or cannot be read. Those cases are recorded as test
  // failures without stopping the test, so the comparisons that follow still run.
  std::string bytes;
  const std::optional<Package::Item> item = package.Locate(name);
  EXPECT_TRUE(item.has_value()) << name;
  if (item) {
    // Gathers the entry's bytes as the package holds them, compressed or not; the callback takes
    // every piece and returns true.
    EXPECT_TRUE(package.ReadStored(*item,
                                   [&bytes](std::string_view piece) {
                                     bytes += piece;
                                     return true;
                                   },
                                   {}))
        << name;
  }
  return bytes;
}

TEST(ZipWriterTest, AddsNewEntriesAndCopiesOthersAsStored) {
  // 5,000 repeats of a 19-byte piece, so 95,000 bytes.
  const std::string picture = Repeated("\x89PNG picture bytes ", 5000);
  std::optional<std::string> source = testing_support::ZipArchive({
      {.name = "media/broken.bin", .bytes = Repeated("compressible ", 4000)},
      {.name = "media/image1.png", .bytes = picture, .method = ZipMethod::kStored},
      {.name = "media/image2.png", .bytes = picture, .method = ZipMethod::kDeflated},
  });
  ASSERT_TRUE(source.has_value());
  // A deflate stream that no longer inflates: copied as it is stored, it is never read.
  const std::size_t data = 30 + std::string_view("media/broken.bin").size();
  ASSERT_EQ(source->compare(data - 16, 16, "media/broken.bin"), 0);
  (*source)[data + 5] = static_cast<char>((*source)[data + 5] ^ 0x55);
  std::optional<Package> from = Package::OpenBytes(*source).package;
  ASSERT_TRUE(from.has_value());

  std::string written;
  const ByteSink sink = [&written](std::string_view piece) {
    written += piece;
    return true;
  };
  // Add deflates new entries, and Copy keeps each source entry's method, as kWant checks below:
  // image1 stays stored and the others are deflated.
  ZipWriter zip(sink);
  ASSERT_TRUE(zip.Add("[Content_Types].xml", "<Types/>"));
  for (const std::string_view name : {"media/image1.png", "media/image2.png", "media/broken.bin"})
    ASSERT_TRUE(zip.Copy(*from, *from->Locate(name), "ppt/" + std::string(name))) << name;
  ASSERT_TRUE(zip.Add("ppt/slide1.xml", Repeated("<p>slide</p>", 100)));
  ASSERT_TRUE(zip.Finish());

  const auto entries = testing_support::ZipEntries(written);  // with libzip's checks
  ASSERT_TRUE(entries.has_value());
  // Listed in the order the entries were written.
  const struct {
    std::string_view name;
    ZipMethod method;
  } kWant[] = {
      {"[Content_Types].xml", ZipMethod::kDeflated},
      {"ppt/media/image1.png", ZipMethod::kStored},
      {"ppt/media/image2.png", ZipMethod::kDeflated},
      {"ppt/media/broken.bin", ZipMethod::kDeflated},
      {"ppt/slide1.xml", ZipMethod::kDeflated},
  };
  ASSERT_EQ(entries->size(), std::size(kWant));
  for (std::size_t i = 0; i < entries->size(); ++i) {
    EXPECT_EQ((*entries)[i].name, kWant[i].name);
    EXPECT_EQ((*entries)[i].method, kWant[i].method) << kWant[i].name;
  }
  // broken.bin is left out here because its stream no longer inflates; its stored bytes are
  // compared below instead.
  EXPECT_EQ(testing_support::ZipEntryBytes(written, "[Content_Types].xml"), "<Types/>");
  EXPECT_EQ(testing_support::ZipEntryBytes(written, "ppt/media/image1.png"), picture);
  EXPECT_EQ(testing_support::ZipEntryBytes(written, "ppt/media/image2.png"), picture);
  EXPECT_EQ(testing_support::ZipEntryBytes(written, "ppt/slide1.xml"),
            Repeated("<p>slide</p>", 100));

  std::optional<Package> back = Package::OpenBytes(written).package;
  ASSERT_TRUE(back.has_value());
  for (const std::string_view name : {"media/image1.png", "media/image2.png", "media/broken.bin"}) {
    EXPECT_EQ(StoredBytes(*back, "ppt/" + std::string(name)), StoredBytes(*from, name))
        << name << ": the stored bytes, unchanged";
  }
  // The 1 MiB cap is far above broken.bin's 52,000 bytes (13 × 4,000), so the failure can only
  // come from the damage, not from the limit.
  EXPECT_FALSE(back->Inflate(*back->Locate("ppt/media/broken.bin"), 1 << 20, {}).has_value())
      << "the damaged stream was carried, not repaired";

  // The same entries give the same bytes.
  std::string again;
  const ByteSink again_sink = [&again](std::string_view piece) {
    again += piece;
    return true;
  };
  // A second writer given the same calls must produce byte-identical output.
  ZipWriter second(again_sink);
  ASSERT_TRUE(second.Add("[Content_Types].xml", "<Types/>"));
  for (const std::string_view name : {"media/image1.png", "media/image2.png", "media/broken.bin"})
    ASSERT_TRUE(second.Copy(*from, *from->Locate(name), "ppt/" + std::string(name)));
  ASSERT_TRUE(second.Add("ppt/slide1.xml", Repeated("<p>slide</p>", 100)));
  ASSERT_TRUE(second.Finish());
  EXPECT_EQ(again, written);
}

TEST(ZipWriterTest, AnEntryInPiecesReadsBackWhole) {
  // Bytes that barely compress, so that one piece deflates to more than any buffer.
  std::string noise;
  // A fixed seed makes the sequence the same on every run. Unsigned arithmetic wraps at 2^32, and
  // each step keeps only the top byte of the state.
  std::uint32_t state = 12345;
  for (int i = 0; i < 300'000; ++i) {
    state = state * 1103515245u + 12345u;
    noise += static_cast<char>(state >> 24);
  }
  const struct {
    const char* rule;
    std::vector<std::string> pieces;
  } kCases[] = {
      {"no piece at all", {}},
      {"empty pieces", {"", ""}},
      {"one piece", {"<sheetData/>"}},
      {"many small pieces", std::vector<std::string>(5000, "<row><c><v>1</v></c></row>")},
      {"pieces that deflate past a buffer", {noise, "", noise.substr(7)}},
  };
  // Each case uses a fresh writer, with one entry before the streamed one and one after, so Begin
  // and End must leave the writer ready for Add.
  for (const auto& c : kCases) {
    std::string written;
    const ByteSink sink = [&written](std::string_view piece) {
      written += piece;
      return true;
    };
    ZipWriter zip(sink);
    ASSERT_TRUE(zip.Add("first.xml", "<a/>")) << c.rule;
    ASSERT_TRUE(zip.Begin("pieces.xml")) << c.rule;
    std::string whole;
    for (const std::string& piece : c.pieces) {
      ASSERT_TRUE(zip.Append(piece)) << c.rule;
      whole += piece;
    }
    // Written as it comes: nothing is held but what zlib keeps of its window.
    EXPECT_LT(whole.size(), written.size() + (std::size_t{1} << 18)) << c.rule;
    ASSERT_TRUE(zip.End()) << c.rule;
    ASSERT_TRUE(zip.Add("last.xml", "<z/>")) << c.rule;
    ASSERT_TRUE(zip.Finish()) << c.rule;
    const auto entries = testing_support::ZipEntries(written);  // with libzip's checks
    ASSERT_TRUE(entries.has_value()) << c.rule;
    // first.xml, pieces.xml and last.xml, even when the streamed entry received no bytes at all.
    ASSERT_EQ(entries->size(), 3u) << c.rule;
    EXPECT_EQ((*entries)[1].name, "pieces.xml") << c.rule;
    EXPECT_EQ(testing_support::ZipEntryBytes(written, "pieces.xml"), whole) << c.rule;
    EXPECT_EQ(testing_support::ZipEntryBytes(written, "last.xml"), "<z/>") << c.rule;
  }
}

TEST(ZipWriterTest, AnEntryInPiecesMustEndBeforeAnother) {
  const ByteSink sink = [](std::string_view) { return true; };
  {
    ZipWriter zip(sink);
    ASSERT_TRUE(zip.Begin("a.xml"));
    // Calling Add while an entry is open fails and leaves the writer failed, so even Finish
    // refuses afterwards.
    EXPECT_FALSE(zip.Add("b.xml", "<b/>")) << "another entry inside one";
    EXPECT_FALSE(zip.Finish()) << "the writer is of no use after";
  }
  {
    ZipWriter zip(sink);
    ASSERT_TRUE(zip.Begin("a.xml"));
    EXPECT_FALSE(zip.Finish()) << "the directory before the entry's end";
  }
  {
    ZipWriter zip(sink);
    EXPECT_FALSE(zip.Append("<a/>")) << "a piece of no entry";
  }
  {
    ZipWriter zip(sink);
    EXPECT_FALSE(zip.End()) << "the end of no entry";
  }
}

TEST(ZipWriterTest, ASinkThatRefusesEndsTheWrite) {
  // The sink accepts the first `accepted` pieces and refuses the rest, since calls++ < accepted
  // lets 0, 1 or 2 through. Two entries plus the directory take more than two pieces, so some call
  // must fail in every case.
  for (const std::size_t accepted : {0u, 1u, 2u}) {
    std::size_t calls = 0;
    const ByteSink sink = [&calls, accepted](std::string_view) { return calls++ < accepted; };
    ZipWriter zip(sink);
    const bool added = zip.Add("a.xml", "<a/>") && zip.Add("b.xml", "<b/>");
    EXPECT_FALSE(added && zip.Finish()) << accepted << " pieces taken";
    EXPECT_FALSE(zip.Finish()) << "a failed writer stays failed";
  }
  const ByteSink ignore = [](std::string_view) { return true; };
  ZipWriter unnamed(ignore);
  EXPECT_FALSE(unnamed.Add("", "x")) << "an entry needs a name";
}

}  // namespace
}  // namespace qevra::formats::open_xml
