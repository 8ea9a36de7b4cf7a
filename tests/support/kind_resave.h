// tests/support/kind_resave.h
//
// How the recipient of an an_ file saves it again before handing it back: for each file
// kind, the plain file its an_ file is made from, and each program's save of that an_ file
// with what decrypting the saved file must then give. Each kind adds its entry in
// tests/kinds/<kind>_resave.cc; tests/kinds/resave_test.cc runs them for every row of the
// table of kinds.
//
// The programs are LibreOffice's, run headless with a private profile: POSIX only.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/outcome.h"
#include "tests/support/kind_registry.h"

namespace qevra::testing {

// One program's save of an an_ file.
struct Resave {
  std::string program;  // "LibreOffice Writer, Word format": for failure messages
  // Saves `an_file` again as a file of the same name in `out_dir` (which exists and is
  // empty). Returns what went wrong, or an empty text when the saved file is there.
  std::function<std::string(const std::filesystem::path& an_file,
                            const std::filesystem::path& out_dir)>
      save;
  // kDone: the saved file decrypts, every text exactly the plain file's. Anything else:
  // it fails with this outcome and nothing is written.
  formats::Outcome want = formats::Outcome::kDone;
};

struct KindResave {
  // Writes the plain file to encrypt at `path` (the row's suffix), as an office script or
  // an editor would write it. Returns what went wrong, or an empty text.
  std::function<std::string(const std::filesystem::path& path)> write_plain;
  std::vector<Resave> resaves;
};

// Runs `argv` (argv[0] looked up on PATH) with its output to `log`, for at most
// `timeout_seconds`. Returns what went wrong (the exit status and the log's end), or an
// empty text when it exited with status 0.
std::string RunProgram(const std::vector<std::string>& argv, const std::filesystem::path& log,
                       int timeout_seconds = 240);

// LibreOffice headless, under a private profile made for this run, converting `file` with
// the --convert-to argument `convert_to` (a format and its filter, as
// "docx:MS Word 2007 XML") into `out_dir`; `import_filter`, when not empty, is the
// --infilter argument (how the file is read), else the program's default import. Returns as
// RunProgram, and what went wrong when the converted file (named as `file`, with the
// format's suffix) is not there.
std::string SaveWithLibreOffice(const std::filesystem::path& file, std::string_view convert_to,
                                const std::filesystem::path& out_dir,
                                std::string_view import_filter = {});

// Debian's Python, which has python3-docx and python3-openpyxl, running `script` with
// `path` as its one argument (sys.argv[1]). Returns as RunProgram.
std::string RunPython(std::string_view script, const std::filesystem::path& path);

}  // namespace qevra::testing
