// jobs/outcome_texts.cc
//
// The table of outcome words: one more outcome is one more row.
#include "jobs/outcome_texts.h"

#include <algorithm>

namespace qevra::jobs {
namespace {

using formats::Outcome;

// Each row pairs an outcome with its script name and its Japanese message. Lookups scan the rows
// in order, so the first row of a duplicated outcome wins. kWordReadError and kReadError show the
// same message but keep distinct names.
constexpr OutcomeWords kWords[] = {
    {Outcome::kDone, "done", "正常終了"},
    {Outcome::kUnreadableText, "unreadable_text", "文字コードが正しくありません"},
    {Outcome::kWordReadError, "word_read_error", "ファイル読み込みError"},
    {Outcome::kEmptyText, "empty_text", "文字が入力されていません"},
    {Outcome::kTooManyCharacters, "too_many_characters", "文字数エラー"},
    {Outcome::kReadError, "read_error", "ファイル読み込みError"},
    {Outcome::kOtherFailure, "other_failure", "予期せぬエラーが発生しました"},
    {Outcome::kWrongKey, "wrong_key", "鍵が一致しないか、ファイルが壊れています"},
    {Outcome::kStopped, "stopped", "中断されました"},
    {Outcome::kNoTextCells, "no_text_cells", "暗号化できる文字のセルがありません"},
    {Outcome::kPasswordOrOldFormat, "password_or_old_format",
     "パスワード付きのファイルか古い形式のファイルです"},
    {Outcome::kCellTooLong, "cell_too_long", "1つのセルの文字が多すぎます"},
    {Outcome::kChangedBySpreadsheet, "changed_by_spreadsheet",
     "表計算ソフトで保存されたため、数字が数値に変わっています。Qevra が書いたままの an_ "
     "ファイルが必要です"},
    {Outcome::kNoText, "no_text", "暗号化できる文字がありません"},
    {Outcome::kEquations, "equations", "数式を含むプレゼンテーションは暗号化できません"},
};

}  // namespace

std::span<const OutcomeWords> OutcomeWordsTable() {
  return kWords;
}

const OutcomeWords& WordsOf(Outcome outcome) {
  // A linear scan over the rows; the table is small and constant, so no index is kept.
  const auto* row = std::find_if(std::begin(kWords), std::end(kWords),
                                 [outcome](const OutcomeWords& w) { return w.outcome == outcome; });
  if (row != std::end(kWords)) {
    return *row;
  }
  // An outcome the table lacks falls back to the kOtherFailure row. That row must stay in the
  // table, since without it this call would recurse with no end.
  return WordsOf(Outcome::kOtherFailure);
}

std::string_view OutcomeMessage(Outcome outcome) {
  return WordsOf(outcome).message;
}

std::string_view OutcomeEnglishName(Outcome outcome) {
  return WordsOf(outcome).name;
}

std::string UnencryptedCellsMessage(std::size_t count) {
  // std::to_string writes plain decimal digits with no grouping, so a count of 1500 reads "1500".
  return "数値・日付・数式 " + std::to_string(count) + " 個は暗号化されていません";
}

}  // namespace qevra::jobs
