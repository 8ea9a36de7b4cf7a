// fuzz/decode_unit_fuzz.cc
//
// DecodeUnit on arbitrary digit strings under every skip width and rotation. The first
// byte picks `tobisu` (9 to 68), the next two `rtnum` (0 to 999); the rest is the digit
// string, tried as it is and with every byte that is not a digit mapped to one, which
// reaches the rank and count checks that a stray byte would otherwise stop early.
// Whatever decodes must encode again to digits that decode to the same text. The filler
// places are never read, so the digits themselves need not come back. The checked decode
// is held to more: what it accepts encodes back to the input byte for byte, and it accepts
// every input that the plain decode reads and that encodes back that way.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cipher/block_codec.h"
#include "cipher/unit_codec.h"
#include "fuzz/fuzz_support.h"

namespace {

using qevra::cipher::DecodeUnit;
using qevra::cipher::DecodeUnitChecked;
using qevra::cipher::EncodeUnit;
using qevra::cipher::kBlockDigits;

constexpr std::size_t kMostUnitsPerBlock = 84 / 4;

void CheckDecode(std::string_view digits, int tobisu, int rtnum) {
  const std::optional<std::u16string> text = DecodeUnit(digits, tobisu, rtnum);
  const std::optional<std::u16string> checked = DecodeUnitChecked(digits, tobisu, rtnum);
  if (checked) {
    QEVRA_FUZZ_CHECK(EncodeUnit(*checked, tobisu, rtnum) == digits);
    QEVRA_FUZZ_CHECK(text == checked);
  }
  if (!text) {
    return;
  }
  // A block's header may claim up to 84 hex digits (more than an encoder writes), which
  // is 21 code units.
  const std::size_t blocks = digits.size() / kBlockDigits;
  QEVRA_FUZZ_CHECK(text->size() <= blocks * kMostUnitsPerBlock);
  if (blocks == 0) {
    QEVRA_FUZZ_CHECK(text->empty());
  }
  const std::string again = EncodeUnit(*text, tobisu, rtnum);
  QEVRA_FUZZ_CHECK(again.size() % kBlockDigits == 0);
  QEVRA_FUZZ_CHECK(again.find_first_not_of("0123456789") == std::string::npos);
  const std::optional<std::u16string> back = DecodeUnit(again, tobisu, rtnum);
  QEVRA_FUZZ_CHECK(back.has_value());
  QEVRA_FUZZ_CHECK(*back == *text);
  QEVRA_FUZZ_CHECK(checked.has_value() == (again == digits));
  QEVRA_FUZZ_CHECK(DecodeUnitChecked(again, tobisu, rtnum) == text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) {
    return 0;
  }
  const int tobisu = 9 + data[0] % 60;
  const int rtnum = ((data[1] << 8) | data[2]) % 1000;
  const std::string_view digits = qevra::fuzz::AsChars(data + 3, size - 3);
  CheckDecode(digits, tobisu, rtnum);

  std::string mapped(digits);
  for (char& c : mapped) {
    if (c < '0' || c > '9') {
      c = static_cast<char>('0' + static_cast<unsigned char>(c) % 10);
    }
  }
  if (mapped != digits) {
    CheckDecode(mapped, tobisu, rtnum);
  }
  return 0;
}
