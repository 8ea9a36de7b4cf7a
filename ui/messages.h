// ui/messages.h
//
// Job outcomes and batch statuses -> the texts the tool windows show. Every switch lists
// every value, so a new kind of failure cannot go without its message.
#pragma once

#include <string_view>

#include <QString>

#include "formats/outcome.h"
#include "jobs/batch.h"

namespace qevra::ui {

// A UTF-8 text of the plain C++ layers (jobs/outcome_texts.h) as a QString.
QString Utf8Text(std::string_view text);

// The single-file tool's detailed message for a failed outcome: the text shown under its
// "Error" label. Empty for kDone, and for the kinds that show the general error instead.
QString SingleFileErrorText(formats::Outcome outcome);

// Every outcome of one file in the single-file tool's words, for the batch tools' details
// list: "正常終了" for kDone, the detailed message of each failure,
// "予期せぬエラーが発生しました" for kOtherFailure and "中断されました" for a file in hand
// when the run was stopped.
QString OutcomeText(formats::Outcome outcome);

// The count of cells an encryption left readable (a workbook's numbers, dates and
// formulas): 「数値・日付・数式 12 個は暗号化されていません」.
QString UnencryptedCellsText(std::size_t count);

// The batch encryption and decryption tools' summary lines. For kReadErrorAlone and
// kWrongKeyAlone, the line of the one-file error screen.
QString BatchEncryptSummary(jobs::BatchStatus status);
QString BatchDecryptSummary(jobs::DecryptStatus status);

}  // namespace qevra::ui
