// tests/kinds/xlsx_resave.cc
//
// An Excel an_ file that LibreOffice Calc opened and saved again as Excel.
#include "tests/support/kind_resave.h"

namespace qevra::testing {
namespace {

namespace fs = std::filesystem;

// A workbook as an office script writes one: two sheets, text cells beside numbers and
// dates, a row left out, a cell of several blocks, and text beyond U+FFFF.
constexpr char kWriteWorkbook[] = R"py(
import datetime
import sys
import openpyxl
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "売上"
ws.append(["支店", "金額", "日付"])
ws.append(["東京本店", 1200, datetime.date(2024, 4, 1)])
ws.append(["大阪支店 \U0001F363", 830.5, datetime.date(2024, 4, 2)])
ws["A5"] = "合計"
ws["B5"] = 2030.5
ws["D1"] = "備考：この表は四月分の速報値です。確定値は五月に出ます。"
other = wb.create_sheet("メモ")
other["B2"] = "次回の締め切りは金曜日"
wb.save(sys.argv[1])
)py";

const bool kAdded = KindRegistry<KindResave>::Instance().Add(
    u".xlsx", {.write_plain = [](const fs::path& path) { return RunPython(kWriteWorkbook, path); },
               .resaves = {{.program = "LibreOffice Calc, Excel format",
                            .save = [](const fs::path& an_file, const fs::path& out_dir) {
                              return SaveWithLibreOffice(an_file, "xlsx:Calc MS Excel 2007 XML",
                                                         out_dir);
                            }}}});

}  // namespace
}  // namespace qevra::testing
