// ui/messages.cc
//
// The texts for every outcome and batch status, each switch listing every value.
#include "ui/messages.h"

namespace qevra::ui {

using namespace Qt::Literals::StringLiterals;

QString OutcomeText(formats::Outcome outcome) {
  switch (outcome) {
    case formats::Outcome::kDone:
      return u"正常終了"_s;
    case formats::Outcome::kUnreadableText:
      return u"文字コードが正しくありません"_s;
    case formats::Outcome::kWordReadError:
    case formats::Outcome::kReadError:
      return u"ファイル読み込みError"_s;
    case formats::Outcome::kEmptyText:
      return u"文字が入力されていません"_s;
    case formats::Outcome::kTooManyCharacters:
      return u"文字数エラー"_s;
    case formats::Outcome::kOtherFailure:
      return u"予期せぬエラーが発生しました"_s;
    case formats::Outcome::kWrongKey:
      return u"鍵が一致しないか、ファイルが壊れています"_s;
    case formats::Outcome::kStopped:
      return u"中断されました"_s;
    case formats::Outcome::kNoTextCells:
      return u"暗号化できる文字のセルがありません"_s;
    case formats::Outcome::kPasswordOrOldFormat:
      return u"パスワード付きのファイルか古い形式のファイルです"_s;
    case formats::Outcome::kCellTooLong:
      return u"1つのセルの文字が多すぎます"_s;
    case formats::Outcome::kNoText:
      return u"暗号化できる文字がありません"_s;
    case formats::Outcome::kEquations:
      return u"数式を含むプレゼンテーションは暗号化できません"_s;
  }
  return {};
}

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
    case formats::Outcome::kDone:
    case formats::Outcome::kReadError:
    case formats::Outcome::kOtherFailure:
    case formats::Outcome::kWrongKey:
    case formats::Outcome::kStopped:
      return {};
  }
  return {};
}

QString UnencryptedCellsText(std::size_t count) {
  return u"数値・日付・数式 %1 個は暗号化されていません"_s.arg(static_cast<qulonglong>(count));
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
  return {};
}

}  // namespace qevra::ui
