// tests/kinds/txt_resave.cc
//
// A text an_ file saved by an editor: gedit, vim and nano add LF after the last line when
// they save, Notepad and many Windows editors CR LF. The digits decrypt as they were.
#include <fstream>

#include "tests/support/kind_resave.h"
#include "tests/support/temp_dir.h"

namespace qevra::testing {
namespace {

namespace fs = std::filesystem;

// The an_ file as an editor saves it: its bytes, then `line_end`.
Resave EditorSave(std::string program, std::string line_end) {
  return {.program = std::move(program),
          .save = [line_end](const fs::path& an_file, const fs::path& out_dir) -> std::string {
            const std::string bytes = testing_support::ReadFile(an_file);
            if (bytes.empty()) {
              return "cannot read " + an_file.string();
            }
            testing_support::WriteFile(out_dir, an_file.filename().string(), bytes + line_end);
            return {};
          }};
}

const bool kAdded = KindRegistry<KindResave>::Instance().Add(
    u".txt", {.write_plain = [](const fs::path& path) -> std::string {
                std::ofstream(path, std::ios::binary)
                    << "メモ：来週の会議は火曜日の 10:00 からです。\r\n"
                       "\t場所は三階の会議室 \xF0\x9F\x8D\xA3\r\n"
                       "\r\n"
                       "以上\r\n";
                return {};
              },
              .resaves = {EditorSave("an editor's final LF", "\n"),
                          EditorSave("an editor's final CR LF", "\r\n")}});

}  // namespace
}  // namespace qevra::testing
