// tests/core/clock_test.cc
//
// The two stamp formats, for a fixed time and for now.
#include "core/clock.h"

#include <regex>

#include <gtest/gtest.h>

namespace qevra::core {
namespace {

TEST(ClockTest, FormatsBothStampsWithFixedWidths) {
  std::tm t{};
  t.tm_year = 2024 - 1900;
  t.tm_mon = 0;  // January
  t.tm_mday = 2;
  t.tm_hour = 3;
  t.tm_min = 4;
  t.tm_sec = 5;
  EXPECT_EQ(FormatKeyStamp(t), "20240102030405");
  EXPECT_EQ(FormatRunStamp(t), "2024-01-02_03-04-05");
  t.tm_hour = 23;
  EXPECT_EQ(FormatRunStamp(t), "2024-01-02_23-04-05");  // 24-hour clock
}

TEST(ClockTest, NowHasTheStampShapes) {
  EXPECT_TRUE(std::regex_match(NowKeyStamp(), std::regex("[0-9]{14}")));
  EXPECT_TRUE(std::regex_match(
      NowRunStamp(), std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2}_[0-9]{2}-[0-9]{2}-[0-9]{2}")));
}

}  // namespace
}  // namespace qevra::core
