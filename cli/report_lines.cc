// cli/report_lines.cc
//
// The per-file lines of qevra-cli.
#include "cli/report_lines.h"

#include "cli/platform.h"
#include "formats/file_kinds.h"
#include "jobs/outcome_texts.h"
#include "jobs/output_names.h"

namespace qevra::cli {
namespace {

// The name given to a job that ran but whose path suffix matches no known file kind; it is not one
// of the outcome names.
constexpr std::string_view kUnknownKindName = "unknown_kind";

bool IsUnknownKind(const jobs::FileReport& report) {
  return formats::FindFileKind(jobs::SplitPath(report.path).suffix) == nullptr;
}

}  // namespace

FileWords WordsOfReport(const jobs::FileReport& report) {
  switch (report.state) {
    case jobs::FileState::kNotAnFile:
      return {jobs::kNotAnFileName, std::string(jobs::kNotAnFileMessage)};
    case jobs::FileState::kNotRun:
      return {jobs::kNotRunName, std::string(jobs::kNotRunMessage)};
    case jobs::FileState::kRan:
      break;
  }
  // Such a file failed with kOtherFailure; the name tells it apart from other such failures while
  // the message stays that of kOtherFailure.
  if (report.outcome == formats::Outcome::kOtherFailure && IsUnknownKind(report)) {
    return {kUnknownKindName, std::string(jobs::OutcomeMessage(report.outcome))};
  }
  std::string message(jobs::OutcomeMessage(report.outcome));
  // Only a done workbook with readable cells gets the count appended: with 3, the message becomes
  // the outcome's message, then "(", the cells text for 3, and ")".
  if (report.outcome == formats::Outcome::kDone && report.unencrypted > 0) {
    message += "(" + jobs::UnencryptedCellsMessage(report.unencrypted) + ")";
  }
  return {jobs::OutcomeEnglishName(report.outcome), std::move(message)};
}

bool IsDone(const jobs::FileReport& report) {
  return report.state == jobs::FileState::kRan && report.outcome == formats::Outcome::kDone;
}

std::string PlainLine(const jobs::FileReport& report) {
  // Paths use their UTF-8 text only, so a path with a lone surrogate shows U+FFFD here; its hex
  // form appears only in the JSON line.
  std::string line = TextOfPath(report.path).text + "\t" + WordsOfReport(report).message;
  for (const std::filesystem::path& written : report.outputs) {
    line += "\t" + TextOfPath(written).text;
  }
  return line + "\n";
}

std::string JsonString(std::string_view text) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out = "\"";
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (b < 0x20 || b == 0x7F) {
          out += "\\u00";
          out += kDigits[b >> 4];
          out += kDigits[b & 0xF];
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

std::string JsonLine(const jobs::FileReport& report) {
  const PathText path = TextOfPath(report.path);
  const FileWords words = WordsOfReport(report);
  std::string line = "{\"path\":" + JsonString(path.text);
  if (path.hex) {
    line += ",\"path_hex\":" + JsonString(*path.hex);
  }
  // For a job that ran, the message leaves out the readable-cell count that WordsOfReport adds,
  // since readable_cells carries the number.
  const std::string_view bare_message = report.state == jobs::FileState::kRan
                                            ? jobs::OutcomeMessage(report.outcome)
                                            : std::string_view(words.message);
  line += ",\"outcome\":" + JsonString(words.name) + ",\"message\":" + JsonString(bare_message);
  line += ",\"written\":[";
  std::string written_hex;
  bool any_hex = false;
  for (std::size_t i = 0; i < report.outputs.size(); ++i) {
    const PathText written = TextOfPath(report.outputs[i]);
    line += (i > 0 ? "," : "") + JsonString(written.text);
    // written_hex holds one entry per written path, an empty string where that path has no hex
    // form, so its indexes match written; it is emitted only when any path needed hex.
    written_hex += (i > 0 ? "," : "") + JsonString(written.hex.value_or(""));
    any_hex = any_hex || written.hex.has_value();
  }
  line += "]";
  if (any_hex) {
    line += ",\"written_hex\":[" + written_hex + "]";
  }
  line += ",\"readable_cells\":" + std::to_string(report.unencrypted) + "}\n";
  return line;
}

}  // namespace qevra::cli
