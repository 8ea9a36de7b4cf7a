// tests/core/cipher_params_test.cc
//
// The cipher parameters derived from key stamps, and damaged stamps refused.
#include "core/cipher_params.h"

#include <gtest/gtest.h>

namespace qevra::core {
namespace {

// The expected numbers trace like this: for "20240102030405" the seconds 05 plus 9 give tobisu 14,
// and the hour's second digit 3 followed by the minutes 04, read as a number, give rtnum 304.
// Seconds 00 to 59 therefore span tobisu 9 to 68, and "000705" gives rtnum 7.
TEST(DeriveCipherParamsTest, TakesSecondsAndHourMinuteDigits) {
  constexpr struct {
    const char* rule;
    const char* stamp;
    int tobisu;
    int rtnum;
  } kCases[] = {
      {"seconds plus 9, hour digit and minutes", "20240102030405", 14, 304},
      {"second zero gives the smallest width", "20240102235900", 9, 359},
      {"second 59 gives the largest width", "20240102235959", 68, 359},
      {"date and first hour digit do not count", "19991231135959", 68, 359},
      {"leading zeros make a one-digit rotation", "20240102000705", 14, 7},
      {"two-digit rotation", "20240102004205", 14, 42},
      {"a line end after the stamp is not part of it", "20240102030405\n", 14, 304},
      {"nor is a CR LF", "20240102030405\r\nmore", 14, 304},
  };
  for (const auto& c : kCases) {
    // Every case here must parse. Anything from an LF or CR LF onward is ignored, so only the 14
    // digits before it count.
    const std::optional<CipherParams> params = DeriveCipherParams(c.stamp);
    ASSERT_TRUE(params.has_value()) << c.rule;
    EXPECT_EQ(params->tobisu, c.tobisu) << c.rule;
    EXPECT_EQ(params->rtnum, c.rtnum) << c.rule;
  }
}

TEST(DeriveCipherParamsTest, RefusesADamagedStamp) {
  constexpr struct {
    const char* rule;
    // Each stamp fails the shape of exactly 14 ASCII digits at the start. The NUL case splits its
    // literal so that "\0" is not read as the octal escape "\03", and it passes the length 14 so
    // the string_view keeps the NUL.
    std::string_view stamp;
  } kCases[] = {
      {"empty file", ""},
      {"13 digits", "2024010203040"},
      {"15 digits", "202401020304055"},
      {"a letter", "2024010203040a"},
      {"a leading blank", " 20240102030405"},
      {"a blank line first", "\n20240102030405"},
      {"full-width digits", "２０２４０１０２０３０４０５"},
      {"a NUL inside", std::string_view("20240102\0"
                                        "30405",
                                        14)},
  };
  for (const auto& c : kCases) {
    EXPECT_FALSE(DeriveCipherParams(c.stamp).has_value()) << c.rule;
  }
}

}  // namespace
}  // namespace qevra::core
