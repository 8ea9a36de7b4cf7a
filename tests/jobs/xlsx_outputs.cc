// tests/jobs/xlsx_outputs.cc
//
// Writes, into the folder given as the only argument, a few workbooks and every workbook
// shape of tests/formats/xlsx_shapes.h, with the an_ and fu_ workbooks that the two jobs
// make of them, and checks.txt: what a real spreadsheet program must show in each cell of
// each an_ workbook. tests/jobs/xlsx_libreoffice_check.sh converts them all with
// LibreOffice and compares. With "--round-trip <file>", runs the two jobs on that one
// workbook and prints the an_ and fu_ workbooks' paths, a line each.
//
// checks.txt: one line per cell, "<workbook> <sheet name> <row> <column> <rule>", 1-based; the
// rule is "digits" (a digit string of whole 200-digit blocks), "same" (as the original
// shows it), "digits+<suffix>" (digits, then the suffix: a formula over a text cell), or
// "unshown" (LibreOffice cannot show what the cell holds: the fu_ cell is not compared).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/cipher_params.h"
#include "jobs/decrypt_job.h"
#include "jobs/encrypt_job.h"
#include "tests/formats/xlsx_shapes.h"
#include "tests/support/workbook_builder.h"

namespace {

namespace fs = std::filesystem;

constexpr qevra::core::CipherParams kCipher = {.tobisu = 37, .rtnum = 222};
struct Sheet {
  std::string name;
  std::string state;
  std::string data;   // sheetData's content
  std::string after;  // after sheetData
};

std::string Workbook(const std::vector<Sheet>& sheets, const std::string& shared, bool strict) {
  qevra::testing_support::workbooks::Book book = {
      .shared = shared, .cell_formats = 2, .strict = strict};
  for (const Sheet& sheet : sheets) {
    book.sheets.push_back(sheet.data);
    book.names.push_back(sheet.name);
    book.states.push_back(sheet.state);
    book.sheet_extras.push_back(sheet.after);
  }
  return qevra::testing_support::workbooks::Bytes(book);
}

struct Fixture {
  std::string name;
  std::string bytes;
  std::string checks;  // "<sheet name> <row> <column> <rule>" lines
};

constexpr char kEncryptStamp[] = "2024-01-02_03-04-05";
constexpr char kDecryptStamp[] = "2024-02-03_04-05-06";

// Encrypts `input` and decrypts its an_ workbook, removing the source copy; false, with a
// line on standard error, when a job fails.
bool RoundTrip(const fs::path& input, fs::path& an_file, fs::path& fu_file) {
  const std::string stem = input.stem().string();
  const fs::path folder = input.parent_path();
  if (qevra::jobs::EncryptFile(
          input,
          {.cipher = kCipher, .run_stamp = kEncryptStamp, .variant = qevra::jobs::Variant::kBatch})
          .outcome != qevra::formats::Outcome::kDone) {
    std::fprintf(stderr, "%s: encryption failed\n", stem.c_str());
    return false;
  }
  an_file = folder / ("an_" + stem + "_" + kEncryptStamp + ".xlsx");
  fu_file = folder / ("fu_" + stem + "_" + kDecryptStamp + ".xlsx");
  if (qevra::jobs::DecryptFile(an_file, input.stem().u16string() + u"_",
                               {.cipher = kCipher, .run_stamp = kDecryptStamp})
          .outcome != qevra::formats::Outcome::kDone) {
    std::fprintf(stderr, "%s: decryption failed\n", stem.c_str());
    return false;
  }
  fs::remove(folder / ("ge_" + stem + "_" + kEncryptStamp + ".xlsx"));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  fs::path an_file;
  fs::path fu_file;
  if (argc == 3 && std::string_view(argv[1]) == "--round-trip") {
    if (!RoundTrip(argv[2], an_file, fu_file))
      return 1;
    std::printf("%s\n%s\n", an_file.string().c_str(), fu_file.string().c_str());
    return 0;
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder> | --round-trip <file>\n", argv[0]);
    return 2;
  }
  const fs::path folder = argv[1];
  fs::create_directories(folder);
  std::vector<Fixture> fixtures = {
      {"invoice",
       Workbook(
           {{"Invoice", "",
             "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" s=\"1\"><v>45383</v></c>"
             "</row><row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>鉛筆 𠮷</t></is></c>"
             "<c r=\"B2\"><v>120</v></c><c r=\"C2\" t=\"str\"><f>A1&amp;\"様\"</f>"
             "<v>株式会社サンプル様</v></c><c r=\"D2\"><f>B2*2</f><v>240</v></c>"
             "<c r=\"E2\" t=\"b\"><v>1</v></c></row>",
             "<mergeCells count=\"1\"><mergeCell ref=\"A3:B3\"/></mergeCells>"},
            {"Hidden", "hidden",
             "<row r=\"1\"><c r=\"A1\" t=\"str\"><v>隠れた名前</v></c><c r=\"B1\"><v>3.5</v>"
             "</c></row>",
             ""}},
           "<si><t>株式会社サンプル</t><rPh sb=\"0\" eb=\"2\"><t>カブシキ</t></rPh></si>", false),
       "Invoice 1 1 digits\nInvoice 1 2 same\nInvoice 2 1 digits\nInvoice 2 2 same\n"
       "Invoice 2 3 digits+様\nInvoice 2 4 same\nInvoice 2 5 same\nHidden 1 1 digits\n"
       "Hidden 1 2 same\n"},
      {"strict",
       Workbook({{"Strict", "",
                  "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\"><v>7</v></c>"
                  "<c r=\"C1\"><f>B1*6</f><v>42</v></c></row>",
                  ""}},
                "<si><r><t>厳格な</t></r><r><t>ブック</t></r></si>", true),
       "Strict 1 1 digits\nStrict 1 2 same\nStrict 1 3 same\n"},
  };
  for (const qevra::testing_support::workbooks::Shape& shape :
       qevra::testing_support::workbooks::Shapes()) {
    fixtures.push_back(
        {shape.name, qevra::testing_support::workbooks::Bytes(shape.book), shape.checks});
  }
  std::ofstream checks(folder / "checks.txt");
  for (const Fixture& fixture : fixtures) {
    const fs::path input = folder / (fixture.name + ".xlsx");
    std::ofstream(input, std::ios::binary) << fixture.bytes;
    if (!RoundTrip(input, an_file, fu_file))
      return 1;
    const std::string& lines = fixture.checks;
    for (std::size_t at = 0; at < lines.size();) {
      const std::size_t end = lines.find('\n', at);
      checks << fixture.name << ' ' << lines.substr(at, end - at) << '\n';
      at = end + 1;
    }
  }
  return checks ? 0 : 1;
}
