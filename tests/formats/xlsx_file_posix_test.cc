// tests/formats/xlsx_file_posix_test.cc
//
// What the Excel reader costs on hostile workbooks that are small on disk, and what a
// workbook's pictures cost its read and write: each is run in a process of its own whose
// memory growth (and processor time) are bounded.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "formats/xlsx_file.h"
#include "tests/formats/xlsx_shapes.h"
#include "tests/support/process_usage.h"
#include "tests/support/sanitized.h"
#include "tests/support/temp_dir.h"
#include "tests/support/workbook_builder.h"

namespace qevra::formats {
namespace {

using namespace testing_support::workbooks;

#ifndef QEVRA_TEST_SANITIZED
// Run in a death test in the threadsafe style, which starts the test program afresh: the
// memory that other tests held, and what the allocator kept of it, never count. The growth
// is measured from the high-water mark reset to what the process holds when it starts.
[[noreturn]] void ReadAndExitOnBounds(const std::string& bytes, Outcome want) {
  const bool reset = testing_support::ResetPeakMemory();
  const std::uintmax_t start = testing_support::ResidentBytesNow();
  const testing_support::ProcessUsage before = testing_support::UsageSoFar();
  const XlsxRead read = ReadXlsxFromBytes(bytes);
  const testing_support::ProcessUsage after = testing_support::UsageSoFar();
  const double seconds = after.cpu_seconds - before.cpu_seconds;
  const std::uintmax_t grew_mib = after.peak_bytes > start ? (after.peak_bytes - start) >> 20 : 0;
  std::fprintf(stderr, "status %d, peak grew by %ju MiB, %.2f s\n", static_cast<int>(read.outcome),
               grew_mib, seconds);
  const bool measured = reset && start > 0 && after.peak_bytes > 0;
  std::exit(measured && read.outcome == want && grew_mib <= 300 && seconds <= 6.0 ? 0 : 1);
}

TEST(XlsxReadTest, HostileShapesStayWithinMemoryAndTime) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto repeated = [](std::string_view piece, std::size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i)
      out += piece;
    return out;
  };
  std::string huge_token_sheet = SheetXml(
      kMain, "<row r=\"1\"><c r=\"A1\" s=\"" + std::string(16 << 20, '1') + "\"/></row>", "");
  std::string array_rows;
  for (std::uint32_t r = 1; r <= 50'000; ++r) {
    array_rows += "<row r=\"" + std::to_string(r) + "\"><c r=\"B" + std::to_string(r) +
                  "\" t=\"str\"><v>x</v></c></row>";
  }
  // A sheet at its caps: nearly as many elements as a part may hold, padded by an
  // attribute nobody reads to nearly as many bytes.
  const std::string padded_cell = "<c p=\"" + std::string(47, 'p') + "\"><v>1</v></c>";
  const std::size_t cells = 1'900'000;
  const std::string full_sheet =
      repeated("<row>" + repeated(padded_cell, 10) + "</row>", cells / 10);
  const std::string full_sheet_xml = SheetXml(kMain, full_sheet, "");
  const auto workbook_of = [&](std::size_t sheets) {
    Book book;
    for (std::size_t i = 0; i < sheets; ++i)
      book.sheets.push_back("");
    std::vector<testing_support::ZipEntry> parts = Parts(book);
    for (testing_support::ZipEntry& part : parts) {
      if (part.name.starts_with("xl/worksheets/sheet"))
        part.bytes = full_sheet_xml;
    }
    return Zip(parts);
  };
  const struct {
    const char* rule;
    std::string bytes;
    Outcome want;
  } kCases[] = {
      {"a sheet at its caps", workbook_of(1), Outcome::kDone},
      {"sheets at their caps past the workbook's budget", workbook_of(3), Outcome::kWordReadError},
      {"a million bare rows", Bytes({.sheets = {repeated("<row/>", 1'000'000)}}), Outcome::kDone},
      {"two million shared strings",
       Bytes({.sheets = {""}, .shared = repeated("<si><t>a</t></si>", 2'000'000)}),
       Outcome::kWordReadError},
      {"a dimension claiming the whole grid",
       Bytes({.sheets = {""},
              .shared = "<si><t>a</t></si>",
              .sheet_extra = "<dimension ref=\"A1:XFD1048576\"/>"}),
       Outcome::kDone},
      {"a 16 MiB attribute",
       WithPart({.sheets = {""}}, "xl/worksheets/sheet1.xml", huge_token_sheet), Outcome::kDone},
      {"three hundred thousand conditional formats",
       Bytes({.sheets = {""},
              .sheet_extra = repeated("<conditionalFormatting sqref=\"A1\"><cfRule "
                                      "type=\"top10\" rank=\"1\"/></conditionalFormatting>",
                                      300'000)}),
       Outcome::kWordReadError},
      {"a hundred thousand conditional formats, then 400,000 sheet properties",
       Bytes({.sheets = {""},
              .sheet_extra = repeated("<conditionalFormatting sqref=\"A1\"><cfRule "
                                      "type=\"top10\" rank=\"1\"/></conditionalFormatting>",
                                      100'000) +
                             repeated("<sheetPr filterMode=\"1\"/>", 400'000)}),
       Outcome::kDone},
      {"one conditional format of a million rules",
       Bytes({.sheets = {""},
              .sheet_extra = "<conditionalFormatting sqref=\"A1\">" +
                             repeated("<cfRule type=\"top10\"/>", 1'000'000) +
                             "</conditionalFormatting>"}),
       Outcome::kDone},
      {"a drawing of forty thousand pictures",
       Bytes(
           WithDrawing({.sheets = {""}},
                       repeated("<xdr:absoluteAnchor><xdr:pic><a:blip r:embed=\"rIdP\"/></xdr:pic>"
                                "</xdr:absoluteAnchor>",
                                40'000))),
       Outcome::kDone},
      {"fifty thousand text rows under an array range",
       Bytes({.sheets = {"<row r=\"1\"><c r=\"B1\"><f t=\"array\" ref=\"B1:B1048576\">1</f>"
                         "<v>1</v></c></row>" +
                         array_rows.substr(array_rows.find("<row r=\"2\""))}}),
       Outcome::kDone},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.rule);
    ASSERT_LT(c.bytes.size(), std::size_t{8} << 20) << "small on disk";
    EXPECT_EXIT(ReadAndExitOnBounds(c.bytes, c.want), ::testing::ExitedWithCode(0), "peak");
  }
}

// Reads the workbook at `path` and writes it again, then exits with 0 when the pictures
// came through (`least` bytes written at least) and the peak grew by at most `most_mib`.
[[noreturn]] void RewriteAndExitOnBounds(const std::filesystem::path& path, std::uintmax_t least,
                                         std::uintmax_t most_mib) {
  const bool reset = testing_support::ResetPeakMemory();
  const std::uintmax_t start = testing_support::ResidentBytesNow();
  const XlsxRead read = ReadXlsx(path);
  std::uintmax_t written = 0;
  const bool wrote = read.ok() && WriteXlsx(read.value, read.value.texts, true,
                                            [&written](std::string_view bytes) {
                                              written += bytes.size();
                                              return true;
                                            });
  const testing_support::ProcessUsage after = testing_support::UsageSoFar();
  const std::uintmax_t grew_mib = after.peak_bytes > start ? (after.peak_bytes - start) >> 20 : 0;
  std::fprintf(stderr, "wrote %ju bytes, peak grew by %ju MiB\n", written, grew_mib);
  const bool measured = reset && start > 0 && after.peak_bytes > 0;
  std::exit(measured && wrote && written >= least && grew_mib <= most_mib ? 0 : 1);
}

// The pictures a workbook carries are copied from its file as they are stored: neither
// the read nor the write holds them all.
TEST(XlsxWriteTest, FortyMebibytesOfPicturesCostTheJobLittleMemory) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  constexpr int kPictures = 40;
  constexpr std::uint64_t kPictureBytes = std::uint64_t{1} << 20;
  const testing_support::TempDir dir;
  const std::filesystem::path path = dir.path() / "pictures.xlsx";
  {
    std::string anchors;
    std::vector<std::string> images;
    for (int k = 1; k <= kPictures; ++k) {
      const std::string id = "rIdP" + std::to_string(k);
      std::string anchor = kPictureAnchor;
      anchor.replace(anchor.find("\"rIdP\""), 6, '"' + id + '"');
      anchors += anchor;
      images.push_back(
          Rel(id, std::string(kTypes) + "image", "../media/image" + std::to_string(k) + ".png"));
    }
    Book book = WithDrawing(
        {.sheets = {"<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>写真</t></is></c></row>"}},
        anchors);
    std::erase_if(book.extra_parts, [](const testing_support::ZipEntry& e) {
      return e.name.starts_with("xl/media/") || e.name.ends_with(".rels");
    });
    book.extra_parts.push_back({"xl/drawings/_rels/drawing1.xml.rels", Rels(images)});
    for (int k = 1; k <= kPictures; ++k) {
      // Bytes that do not deflate, stored as they are.
      book.extra_parts.push_back({.name = "xl/media/image" + std::to_string(k) + ".png",
                                  .method = testing_support::ZipMethod::kStored,
                                  .size = kPictureBytes,
                                  .fill = [k](std::uint64_t offset, std::span<char> out) {
                                    for (char& c : out) {
                                      std::uint64_t x = (offset++ + 1) * 0x9E3779B97F4A7C15u +
                                                        static_cast<unsigned>(k);
                                      x = (x ^ (x >> 31)) * 0xBF58476D1CE4E5B9u;
                                      c = static_cast<char>(x >> 56);
                                    }
                                  }});
    }
    const std::string bytes = Bytes(book);
    ASSERT_GT(bytes.size(), kPictures * kPictureBytes);
    ASSERT_EQ(testing_support::WriteFile(dir.path(), "pictures.xlsx", bytes), path);
  }
  EXPECT_EXIT(RewriteAndExitOnBounds(path, kPictures * kPictureBytes, 16),
              ::testing::ExitedWithCode(0), "peak");
}
#endif

}  // namespace
}  // namespace qevra::formats
