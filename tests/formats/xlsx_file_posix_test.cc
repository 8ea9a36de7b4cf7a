// tests/formats/xlsx_file_posix_test.cc
//
// What the Excel reader costs on hostile workbooks that are small on disk: each is read in
// a child process whose peak memory and processor time are bounded.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <sys/resource.h>

#include "formats/xlsx_file.h"
#include "tests/formats/xlsx_books.h"
#include "tests/support/sanitized.h"

namespace qevra::formats {
namespace {

using namespace xlsx_books;

#ifndef QEVRA_TEST_SANITIZED
[[noreturn]] void ReadAndExitOnBounds(const std::string& bytes, Outcome want) {
  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  const XlsxRead read = ReadXlsxFromBytes(bytes);
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  const double seconds =
      static_cast<double>(after.ru_utime.tv_sec - before.ru_utime.tv_sec) +
      static_cast<double>(after.ru_utime.tv_usec - before.ru_utime.tv_usec) / 1e6;
  const long peak_mib = after.ru_maxrss / 1024;
  std::fprintf(stderr, "status %d, peak %ld MiB, %.2f s\n", static_cast<int>(read.outcome),
               peak_mib, seconds);
  std::exit(read.outcome == want && peak_mib <= 300 && seconds <= 6.0 ? 0 : 1);
}

TEST(XlsxReadTest, HostileShapesStayWithinMemoryAndTime) {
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
  const struct {
    const char* rule;
    std::string bytes;
    Outcome want;
  } kCases[] = {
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
#endif

}  // namespace
}  // namespace qevra::formats
