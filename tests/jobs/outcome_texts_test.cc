// tests/jobs/outcome_texts_test.cc
//
// The outcome words: every outcome has its own row, and the English names scripts rely on
// are each outcome's own name in snake case, unique, and never one of the names of the
// files no job ran for.
#include "jobs/outcome_texts.h"

#include <cctype>
#include <set>
#include <string>

#include <gtest/gtest.h>

namespace qevra::jobs {
namespace {

using formats::Outcome;

// "kTooManyCharacters" -> "too_many_characters".
std::string SnakeCase(std::string_view enumerator) {
  std::string out;
  for (const char c : enumerator.substr(1)) {
    if (std::isupper(static_cast<unsigned char>(c)) != 0) {
      if (!out.empty()) {
        out += '_';
      }
      out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    } else {
      out += c;
    }
  }
  return out;
}

// Every value of the enum, in order: formats::OutcomeName names each and gives "?" past
// the last.
std::vector<Outcome> EveryOutcome() {
  std::vector<Outcome> all;
  for (int i = 0; formats::OutcomeName(static_cast<Outcome>(i)) != "?"; ++i) {
    all.push_back(static_cast<Outcome>(i));
  }
  return all;
}

TEST(OutcomeTextsTest, EveryOutcomeHasItsOwnRowNamedAfterIt) {
  const std::vector<Outcome> all = EveryOutcome();
  ASSERT_GE(all.size(), 12u);
  EXPECT_EQ(OutcomeWordsTable().size(), all.size());
  std::set<std::string_view> names = {kNotAnFileName, kNotRunName, "unknown_kind"};
  for (const Outcome outcome : all) {
    const std::string_view enumerator = formats::OutcomeName(outcome);
    const OutcomeWords& words = WordsOf(outcome);
    EXPECT_EQ(words.outcome, outcome) << enumerator << " has no row";
    EXPECT_EQ(words.name, SnakeCase(enumerator)) << enumerator;
    EXPECT_FALSE(words.message.empty()) << enumerator;
    EXPECT_TRUE(names.insert(words.name).second) << enumerator << ": " << words.name << " twice";
  }
}

TEST(OutcomeTextsTest, TheMessagesAreTheWindowsWords) {
  constexpr struct {
    const char* rule;
    Outcome outcome;
    std::string_view name;
    std::string_view message;
  } kCases[] = {
      {"done", Outcome::kDone, "done", "正常終了"},
      {"the limit", Outcome::kTooManyCharacters, "too_many_characters", "文字数エラー"},
      {"another key", Outcome::kWrongKey, "wrong_key", "鍵が一致しないか、ファイルが壊れています"},
      {"a locked workbook", Outcome::kPasswordOrOldFormat, "password_or_old_format",
       "パスワード付きのファイルか古い形式のファイルです"},
      {"both read errors read alike", Outcome::kWordReadError, "word_read_error",
       "ファイル読み込みError"},
      {"both read errors read alike", Outcome::kReadError, "read_error", "ファイル読み込みError"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(OutcomeEnglishName(c.outcome), c.name) << c.rule;
    EXPECT_EQ(OutcomeMessage(c.outcome), c.message) << c.rule;
  }
  EXPECT_EQ(UnencryptedCellsMessage(12), "数値・日付・数式 12 個は暗号化されていません");
}

}  // namespace
}  // namespace qevra::jobs
