// tests/kinds/docx_resave.cc
//
// A Word an_ file that LibreOffice Writer opened and saved again as Word.
#include "tests/support/kind_resave.h"

namespace qevra::testing {
namespace {

namespace fs = std::filesystem;

// A document as an office script writes one: headings, an empty paragraph, a tab, a
// table, text beyond one block and beyond U+FFFF.
constexpr char kWriteDocument[] = R"py(
import sys
import docx
d = docx.Document()
d.add_heading("議事録", level=1)
d.add_paragraph("")
d.add_paragraph("出席者：\t山田、佐藤、鈴木(敬称略)。次回は来月の第二火曜日です。")
t = d.add_table(rows=1, cols=2)
t.cell(0, 0).text = "項目"
t.cell(0, 1).text = "予算 \U0001F4B4 120万円"
d.add_paragraph("以上")
d.save(sys.argv[1])
)py";

const bool kAdded = KindRegistry<KindResave>::Instance().Add(
    u".docx", {.write_plain = [](const fs::path& path) { return RunPython(kWriteDocument, path); },
               .resaves = {{.program = "LibreOffice Writer, Word format",
                            .save = [](const fs::path& an_file, const fs::path& out_dir) {
                              return SaveWithLibreOffice(an_file, "docx:MS Word 2007 XML", out_dir);
                            }}}});

}  // namespace
}  // namespace qevra::testing
