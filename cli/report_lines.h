// cli/report_lines.h
//
// What qevra-cli says about each file: a line of tab-separated text, or a JSON object,
// from the file's batch report, and the summary.
//
// No Qt, no I/O.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "jobs/batch.h"

namespace qevra::cli {

// The English name and the message of what became of one file: the outcome's own, or
// not_an_an_file, not_run, and unknown_kind for a file whose suffix is no kind's (its job
// ran and failed as the windows show it, with the message of kOtherFailure).
struct FileWords {
  std::string_view name;
  std::string message;  // a done workbook's adds the count of cells left readable
};
FileWords WordsOfReport(const jobs::FileReport& report);

// Whether the file counts as done.
bool IsDone(const jobs::FileReport& report);

// "path\tmessage[\twritten]...\n".
std::string PlainLine(const jobs::FileReport& report);

// {"path":…,["path_hex":…,]"outcome":…,"message":…,"written":[…],"readable_cells":N}\n
std::string JsonLine(const jobs::FileReport& report);

// The text of `text` as a JSON string, quotes included.
std::string JsonString(std::string_view text);

}  // namespace qevra::cli
