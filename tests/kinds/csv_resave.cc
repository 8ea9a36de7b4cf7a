// tests/kinds/csv_resave.cc
//
// A CSV an_ file that a spreadsheet opened with its default import (a double click on the
// file) and saved as CSV again: LibreOffice Calc reads every digit string as a number and
// writes it back as one (6.56780886990015E+199). The text is gone; decryption says so.
// Imported with its columns as text, the table keeps its digits and decrypts.
#include <fstream>

#include "tests/support/kind_resave.h"

namespace qevra::testing {
namespace {

namespace fs = std::filesystem;

const bool kAdded = KindRegistry<KindResave>::Instance().Add(
    u".csv", {.write_plain = [](const fs::path& path) -> std::string {
                std::ofstream(path, std::ios::binary) << "\xEF\xBB\xBF"
                                                         "氏名,部署,内線\r\n"
                                                         "山田 太郎,営業部,0123\r\n"
                                                         "佐藤 花子,,\"4,5\"\r\n"
                                                         "\"引用 \"\"符\"\"\",総務部,9\r\n";
                return {};
              },
              .resaves = {{.program = "LibreOffice Calc, default import, CSV",
                           .save =
                               [](const fs::path& an_file, const fs::path& out_dir) {
                                 // Comma, double quote, UTF-8: what the import read is written
                                 // back.
                                 return SaveWithLibreOffice(
                                     an_file, "csv:Text - txt - csv (StarCalc):44,34,76", out_dir);
                               },
                           .want = formats::Outcome::kChangedBySpreadsheet},
                          {.program = "LibreOffice Calc, every column imported as text, CSV",
                           .save = [](const fs::path& an_file, const fs::path& out_dir) {
                             // Comma, double quote, UTF-8, from line 1, columns 1 to 3 as text.
                             return SaveWithLibreOffice(an_file,
                                                        "csv:Text - txt - csv (StarCalc):44,34,76",
                                                        out_dir, "CSV:44,34,76,1,1/2/2/2/3/2");
                           }}}});

}  // namespace
}  // namespace qevra::testing
