// jobs/outcome_texts.h
//
// What the user reads about one file of a run, in the windows and on the command line
// alike: the Japanese message of each outcome (the single-file tool's words), the count
// of cells an encryption left readable, and the texts of the files no job ran for. Beside
// each message, a stable English name for scripts (`qevra-cli --json`); a name, once
// published, is never changed.
//
// Plain C++, UTF-8 strings. No Qt, no I/O. Safe to call from any thread.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "formats/outcome.h"

namespace qevra::jobs {

// One outcome's words: its English name (the enumerator's in snake case) and its message.
struct OutcomeWords {
  formats::Outcome outcome;
  std::string_view name;     // "too_many_characters"
  std::string_view message;  // "文字数エラー"
};

// Every outcome, one row each.
std::span<const OutcomeWords> OutcomeWordsTable();

// The row of `outcome`; that of kOtherFailure for a value the table lacks.
const OutcomeWords& WordsOf(formats::Outcome outcome);

// "正常終了" for kDone, the detailed message of each failure, "予期せぬエラーが発生しました"
// for kOtherFailure and "中断されました" for a file in hand when the run was stopped.
std::string_view OutcomeMessage(formats::Outcome outcome);

// The stable English name of `outcome`: "done", "wrong_key", ...
std::string_view OutcomeEnglishName(formats::Outcome outcome);

// The words of the files no job ran for in a batch.
inline constexpr std::string_view kNotAnFileName = "not_an_an_file";
inline constexpr std::string_view kNotAnFileMessage = "anファイルではありません";
inline constexpr std::string_view kNotRunName = "not_run";
inline constexpr std::string_view kNotRunMessage = "未実行";  // the run stopped before it

// The count of cells an encryption left readable (a workbook's numbers, dates and
// formulas): "数値・日付・数式 12 個は暗号化されていません".
std::string UnencryptedCellsMessage(std::size_t count);

}  // namespace qevra::jobs
