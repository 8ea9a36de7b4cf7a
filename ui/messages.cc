// ui/messages.cc
#include "ui/messages.h"

namespace qevra::ui {

using namespace Qt::Literals::StringLiterals;

QString SingleFileErrorText(jobs::Outcome outcome) {
  switch (outcome) {
    case jobs::Outcome::kUnreadableText:
      return u"文字コードが正しくありません"_s;
    case jobs::Outcome::kWordReadError:
      return u"ファイル読み込みError"_s;
    case jobs::Outcome::kEmptyText:
      return u"文字が入力されていません"_s;
    case jobs::Outcome::kTooManyCharacters:
      return u"文字数エラー"_s;
    case jobs::Outcome::kDone:
    case jobs::Outcome::kReadError:
    case jobs::Outcome::kOtherFailure:
    case jobs::Outcome::kWrongKey:
    case jobs::Outcome::kStopped:
      return {};
  }
  return {};
}

QString OutcomeText(jobs::Outcome outcome) {
  switch (outcome) {
    case jobs::Outcome::kDone:
      return u"正常終了"_s;
    case jobs::Outcome::kUnreadableText:
      return u"文字コードが正しくありません"_s;
    case jobs::Outcome::kWordReadError:
    case jobs::Outcome::kReadError:
      return u"ファイル読み込みError"_s;
    case jobs::Outcome::kEmptyText:
      return u"文字が入力されていません"_s;
    case jobs::Outcome::kTooManyCharacters:
      return u"文字数エラー"_s;
    case jobs::Outcome::kOtherFailure:
      return u"予期せぬエラーが発生しました"_s;
    case jobs::Outcome::kWrongKey:
      return u"鍵が一致しないか、ファイルが壊れています"_s;
    case jobs::Outcome::kStopped:
      return u"中断されました"_s;
  }
  return {};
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
