// ui/messages.cc
//
// The texts for every outcome (from jobs/outcome_texts.h, which the command line shares)
// and for every batch status, each switch listing every value.
#include "ui/messages.h"

#include "jobs/outcome_texts.h"

namespace qevra::ui {

using namespace Qt::Literals::StringLiterals;

// The size is passed explicitly, so a view without a terminating NUL converts only its own bytes.
QString Utf8Text(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString OutcomeText(formats::Outcome outcome) {
  return Utf8Text(jobs::OutcomeMessage(outcome));
}

// Only the nine kinds in the first group get a detailed text, taken from the same message as
// OutcomeText, so both tools word a failure alike.
QString SingleFileErrorText(formats::Outcome outcome) {
  switch (outcome) {
    case formats::Outcome::kUnreadableText:
    case formats::Outcome::kWordReadError:
    case formats::Outcome::kEmptyText:
    case formats::Outcome::kTooManyCharacters:
    case formats::Outcome::kNoTextCells:
    case formats::Outcome::kPasswordOrOldFormat:
    case formats::Outcome::kCellTooLong:
    case formats::Outcome::kNoText:
    case formats::Outcome::kEquations:
      return OutcomeText(outcome);
    // These six yield an empty text, which the caller must treat as "no detailed message".
    case formats::Outcome::kDone:
    case formats::Outcome::kReadError:
    case formats::Outcome::kOtherFailure:
    case formats::Outcome::kWrongKey:
    case formats::Outcome::kStopped:
    case formats::Outcome::kChangedBySpreadsheet:
      return {};
  }
  // Reached only for a value outside the enumerators, such as an integer cast to Outcome; it gives
  // the same empty text as kDone.
  return {};
}

QString UnencryptedCellsText(std::size_t count) {
  return Utf8Text(jobs::UnencryptedCellsMessage(count));
}

QString BatchEncryptSummary(jobs::BatchStatus status) {
  switch (status) {
    case jobs::BatchStatus::kNoFailure:
      return u"正常終了"_s;
    case jobs::BatchStatus::kSomeFailure:
      return u"一部エラー"_s;
  }
  return {};
}

// The "一部エラー" lines put the reason on a second line after "\n"; the two "Alone" statuses give just
// the single line with no "一部エラー" heading.
QString BatchDecryptSummary(jobs::DecryptStatus status) {
  switch (status) {
    case jobs::DecryptStatus::kNone:
      return u"正常終了"_s;
    case jobs::DecryptStatus::kNotAnFile:
      return u"一部エラー\n(anファイルではありません)"_s;
    case jobs::DecryptStatus::kUnexpected:
      return u"一部エラー\n(予期せぬエラーが発生しました)"_s;
    case jobs::DecryptStatus::kReadErrorAlone:
      return u"ファイル読み込みError"_s;
    case jobs::DecryptStatus::kWrongKey:
      return u"一部エラー\n(鍵が一致しないか、ファイルが壊れています)"_s;
    case jobs::DecryptStatus::kWrongKeyAlone:
      return u"鍵が一致しないか、ファイルが壊れています"_s;
  }
  // As in the switches above, an out-of-range value gives an empty summary.
  return {};
}

}  // namespace qevra::ui
