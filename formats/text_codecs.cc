// formats/text_codecs.cc
//
// ICU's C converter API does the work. UTF-8 is ICU's "UTF-8" converter as it is. Code
// page 932 is ICU's "windows-31j" converter with the differences from what Windows
// decodes patched around it:
//   - ICU refuses the single bytes 80, A0, FD, FE and FF, which Windows reads as U+0080,
//     U+F8F0, U+F8F1, U+F8F2 and U+F8F3;
//   - ICU swaps the control codes 1A, 1C and 7F (1A -> U+001C, 1C -> U+007F,
//     7F -> U+001A); here each is itself.
// Shift_JIS is code page 932 without its extensions (the double-byte codes with lead byte
// 87, ED, EE or F0 to FC, and the five extra single bytes), with six characters mapped to
// the JIS X 0208 code points (81 60 is U+301C WAVE DASH, not U+FF5E, and so on).
//
// The input is cut into segments at the bytes that need patching; each segment goes
// through one strict ICU call with flush, and the patched characters are put in between.
// Every cut falls on a character boundary, because the bytes are walked as lead and trail
// pairs first.
#include "formats/text_codecs.h"

#include <array>
#include <climits>
#include <cstdint>
#include <memory>

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/ustring.h>
#include <unicode/utypes.h>

namespace qevra::formats {
namespace {

struct ConverterCloser {
  void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

// A converter that stops at the first byte or character it cannot convert, in both
// directions. Null when ICU cannot open it.
ConverterPtr OpenStrict(const char* name) {
  UErrorCode status = U_ZERO_ERROR;
  ConverterPtr converter(ucnv_open(name, &status));
  if (U_FAILURE(status))
    return nullptr;
  ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                        &status);
  ucnv_setFallback(converter.get(), false);
  if (U_FAILURE(status))
    return nullptr;
  return converter;
}

const char* IcuName(Encoding encoding) {
  switch (encoding) {
    case Encoding::kUtf8:
      return "UTF-8";
    case Encoding::kUtf16Le:
      return "UTF-16LE";
    case Encoding::kUtf16Be:
      return "UTF-16BE";
    case Encoding::kShiftJis:
    case Encoding::kCp932:
      break;
  }
  return "windows-31j";
}

// The encodings ICU's own converter reads and writes as they are, without patches.
bool IsIcuAsIs(Encoding encoding) {
  return encoding == Encoding::kUtf8 || encoding == Encoding::kUtf16Le ||
         encoding == Encoding::kUtf16Be;
}

// Appends the decoding of all of `bytes` to `out`; false at the first error or when
// input is left over.
bool IcuDecodeAppend(UConverter* converter, std::string_view bytes, std::u16string& out) {
  if (bytes.empty())
    return true;
  ucnv_reset(converter);
  const std::size_t start = out.size();
  // One byte never gives more than one UTF-16 unit in any of the converters (a four-byte
  // UTF-8 sequence gives two), so the byte count is enough room.
  out.resize(start + bytes.size());
  UChar* target = out.data() + start;
  UChar* const target_begin = target;
  const char* source = bytes.data();
  const char* const source_end = bytes.data() + bytes.size();
  UErrorCode status = U_ZERO_ERROR;
  ucnv_toUnicode(converter, &target, out.data() + out.size(), &source, source_end, nullptr,
                 /*flush=*/true, &status);
  out.resize(start + static_cast<std::size_t>(target - target_begin));
  return U_SUCCESS(status) && source == source_end;
}

// Appends the encoding of all of `text` to `out`; false at the first character the
// converter cannot represent (or a lone surrogate).
bool IcuEncodeAppend(UConverter* converter, std::u16string_view text, std::string& out) {
  if (text.empty())
    return true;
  ucnv_reset(converter);
  const std::size_t start = out.size();
  const auto max_char_size = static_cast<std::size_t>(ucnv_getMaxCharSize(converter));
  out.resize(start + (text.size() + 1) * max_char_size);
  char* target = out.data() + start;
  char* const target_begin = target;
  const UChar* source = text.data();
  const UChar* const source_end = text.data() + text.size();
  UErrorCode status = U_ZERO_ERROR;
  ucnv_fromUnicode(converter, &target, out.data() + out.size(), &source, source_end, nullptr,
                   /*flush=*/true, &status);
  out.resize(start + static_cast<std::size_t>(target - target_begin));
  return U_SUCCESS(status) && source == source_end;
}

bool IsLeadByte(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// The lead bytes of code page 932 that Shift_JIS does not have.
bool IsCp932OnlyLead(unsigned char byte) {
  return byte == 0x87 || byte == 0xED || byte == 0xEE || byte >= 0xF0;
}

// What code page 932 reads for a single byte that ICU's converter gets wrong, or 0 when
// the converter's reading stands. (No patched byte reads as U+0000.)
char16_t Cp932SingleBytePatch(unsigned char byte) {
  switch (byte) {
    case 0x1A:
      return u'\u001A';
    case 0x1C:
      return u'\u001C';
    case 0x7F:
      return u'\u007F';
    case 0x80:
      return u'\u0080';
    case 0xA0:
      return u'\uF8F0';
    case 0xFD:
      return u'\uF8F1';
    case 0xFE:
      return u'\uF8F2';
    case 0xFF:
      return u'\uF8F3';
    default:
      return 0;
  }
}

// The single byte that a patched character stands for, or -1 when `c` is not one.
int Cp932SingleByteFor(char16_t c) {
  switch (c) {
    case u'\u001A':
      return 0x1A;
    case u'\u001C':
      return 0x1C;
    case u'\u007F':
      return 0x7F;
    case u'\u0080':
      return 0x80;
    case u'\uF8F0':
      return 0xA0;
    case u'\uF8F1':
      return 0xFD;
    case u'\uF8F2':
      return 0xFE;
    case u'\uF8F3':
      return 0xFF;
    default:
      return -1;
  }
}

// The six characters where JIS X 0208 and code page 932 read the same bytes differently.
struct JisDifference {
  char16_t shift_jis;
  char16_t cp932;
};
constexpr std::array<JisDifference, 6> kJisDifferences = {{
    {u'\u301C', u'\uFF5E'},  // 81 60 wave dash
    {u'\u2016', u'\u2225'},  // 81 61 double vertical line
    {u'\u2212', u'\uFF0D'},  // 81 7C minus sign
    {u'\u00A2', u'\uFFE0'},  // 81 91 cent sign
    {u'\u00A3', u'\uFFE1'},  // 81 92 pound sign
    {u'\u00AC', u'\uFFE2'},  // 81 CA not sign
}};

std::optional<std::u16string> DecodeCp932(std::string_view bytes, bool shift_jis) {
  ConverterPtr converter = OpenStrict(IcuName(Encoding::kCp932));
  if (converter == nullptr)
    return std::nullopt;
  std::u16string out;
  out.reserve(bytes.size());
  std::size_t segment_start = 0;
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (IsLeadByte(byte)) {
      if (i + 1 == bytes.size())
        return std::nullopt;  // lead byte with no trail byte
      if (shift_jis && IsCp932OnlyLead(byte))
        return std::nullopt;
      i += 2;
      continue;
    }
    const char16_t patch = Cp932SingleBytePatch(byte);
    if (patch == 0) {
      ++i;
      continue;
    }
    if (shift_jis && (byte == 0x80 || byte == 0xA0 || byte >= 0xFD))
      return std::nullopt;
    if (!IcuDecodeAppend(converter.get(), bytes.substr(segment_start, i - segment_start), out)) {
      return std::nullopt;
    }
    out.push_back(patch);
    segment_start = ++i;
  }
  if (!IcuDecodeAppend(converter.get(), bytes.substr(segment_start), out))
    return std::nullopt;
  if (shift_jis) {
    for (char16_t& c : out) {
      for (const JisDifference& difference : kJisDifferences) {
        if (c == difference.cp932)
          c = difference.shift_jis;
      }
    }
  }
  return out;
}

// True when `bytes` (the code page 932 encoding of a text) uses nothing that Shift_JIS
// lacks.
bool FitsShiftJis(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (IsLeadByte(byte)) {
      if (IsCp932OnlyLead(byte))
        return false;
      i += 2;
    } else {
      if (byte == 0x80 || byte == 0xA0 || byte >= 0xFD)
        return false;
      ++i;
    }
  }
  return true;
}

std::optional<std::string> EncodeCp932(std::u16string_view text, bool shift_jis) {
  std::u16string mapped;
  if (shift_jis) {
    // Turn the text into what code page 932 would have read from the same bytes. The
    // code page 932 forms of the six differing characters never come out of Shift_JIS.
    mapped.assign(text);
    for (char16_t& c : mapped) {
      for (const JisDifference& difference : kJisDifferences) {
        if (c == difference.cp932)
          return std::nullopt;
        if (c == difference.shift_jis) {
          c = difference.cp932;
          break;
        }
      }
    }
    text = mapped;
  }
  ConverterPtr converter = OpenStrict(IcuName(Encoding::kCp932));
  if (converter == nullptr)
    return std::nullopt;
  std::string out;
  out.reserve(text.size() * 2);
  std::size_t segment_start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int single_byte = Cp932SingleByteFor(text[i]);
    if (single_byte < 0)
      continue;
    if (!IcuEncodeAppend(converter.get(), text.substr(segment_start, i - segment_start), out)) {
      return std::nullopt;
    }
    out.push_back(static_cast<char>(single_byte));
    segment_start = i + 1;
  }
  if (!IcuEncodeAppend(converter.get(), text.substr(segment_start), out))
    return std::nullopt;
  if (shift_jis && !FitsShiftJis(out))
    return std::nullopt;
  // ICU drops some characters it cannot map (the default-ignorable ones, such as U+00AD)
  // instead of stopping. Reading the bytes back catches that, and any other way the
  // bytes could fail to stand for exactly the text.
  const std::optional<std::u16string> read_back = DecodeCp932(out, /*shift_jis=*/false);
  if (!read_back || *read_back != text)
    return std::nullopt;
  return out;
}

// The length of the longest start of `bytes` (code page 932 or Shift_JIS) that ends on a
// character boundary: all of it, or all but a lead byte whose trail byte is still to come.
std::size_t Cp932WholeCharacters(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (IsLeadByte(static_cast<unsigned char>(bytes[i]))) {
      if (i + 1 == bytes.size())
        return i;
      i += 2;
    } else {
      ++i;
    }
  }
  return i;
}

}  // namespace

struct StreamDecoder::State {
  Encoding encoding = Encoding::kUtf8;
  ConverterPtr icu;   // UTF-8 and UTF-16: ICU keeps an unfinished sequence between calls
  std::string carry;  // code page 932 and Shift_JIS: a lead byte from the last piece
  bool failed = false;
};

StreamDecoder::StreamDecoder(Encoding encoding) : state_(std::make_unique<State>()) {
  state_->encoding = encoding;
  if (IsIcuAsIs(encoding)) {
    state_->icu = OpenStrict(IcuName(encoding));
    state_->failed = state_->icu == nullptr;
  }
}

StreamDecoder::~StreamDecoder() = default;

bool StreamDecoder::Decode(std::string_view piece, bool last, std::u16string& out) {
  State& state = *state_;
  if (state.failed)
    return false;
  if (IsIcuAsIs(state.encoding)) {
    const char* source = piece.data();
    const char* const source_end = piece.data() + piece.size();
    while (true) {
      // A few units more than the bytes: a character begun in the last piece ends here.
      const std::size_t start = out.size();
      out.resize(start + static_cast<std::size_t>(source_end - source) + 4);
      UChar* target = out.data() + start;
      UErrorCode status = U_ZERO_ERROR;
      ucnv_toUnicode(state.icu.get(), &target, out.data() + out.size(), &source, source_end,
                     nullptr, last, &status);
      out.resize(static_cast<std::size_t>(target - out.data()));
      if (status == U_BUFFER_OVERFLOW_ERROR)
        continue;
      state.failed = U_FAILURE(status) || source != source_end;
      return !state.failed;
    }
  }
  std::string_view bytes = piece;
  std::string joined;
  if (!state.carry.empty()) {
    joined = state.carry + std::string(piece);
    bytes = joined;
    state.carry.clear();
  }
  const std::size_t whole = last ? bytes.size() : Cp932WholeCharacters(bytes);
  const std::optional<std::u16string> text =
      DecodeCp932(bytes.substr(0, whole), state.encoding == Encoding::kShiftJis);
  if (!text) {
    state.failed = true;
    return false;
  }
  out += *text;
  state.carry.assign(bytes.substr(whole));
  return true;
}

bool FileDecoder::Decode(std::string_view piece, bool last, std::u16string& out) {
  std::string joined;
  if (decoder_ == nullptr) {
    if (!start_.empty()) {
      joined = start_ + std::string(piece);
      piece = joined;
      start_.clear();
    }
    if (piece.size() < 2 && !last) {
      start_.assign(piece);
      return true;
    }
    const std::optional<Encoding> utf16 = Utf16ByteOrderMark(piece);
    utf16_by_mark_ = utf16.has_value();
    if (utf16_by_mark_)
      piece.remove_prefix(2);
    decoder_ = std::make_unique<StreamDecoder>(utf16.value_or(encoding_));
  }
  return decoder_->Decode(piece, last, out);
}

std::optional<Encoding> Utf16ByteOrderMark(std::string_view bytes) {
  if (bytes.starts_with("\xFF\xFE"))
    return Encoding::kUtf16Le;
  if (bytes.starts_with("\xFE\xFF"))
    return Encoding::kUtf16Be;
  return std::nullopt;
}

namespace {

// DecodeText or EncodeText, `In` to `Out`: ICU's converter for the Unicode encodings
// (`icu` appends what it converts), the program's own code page 932 rules (`cp932`) for
// Shift_JIS and code page 932.
template <typename Out, typename In>
std::optional<Out> Convert(In in, Encoding encoding, bool (*icu)(UConverter*, In, Out&),
                           std::optional<Out> (*cp932)(In, bool shift_jis)) {
  switch (encoding) {
    case Encoding::kUtf8:
    case Encoding::kUtf16Le:
    case Encoding::kUtf16Be: {
      ConverterPtr converter = OpenStrict(IcuName(encoding));
      if (converter == nullptr)
        return std::nullopt;
      Out out;
      if (!icu(converter.get(), in, out))
        return std::nullopt;
      return out;
    }
    case Encoding::kShiftJis:
      return cp932(in, /*shift_jis=*/true);
    case Encoding::kCp932:
      return cp932(in, /*shift_jis=*/false);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::u16string> DecodeText(std::string_view bytes, Encoding encoding) {
  // ICU's converters for the Unicode encodings keep a byte-order mark as U+FEFF, which is
  // what is wanted.
  return Convert<std::u16string, std::string_view>(bytes, encoding, IcuDecodeAppend, DecodeCp932);
}

std::optional<std::string> EncodeText(std::u16string_view text, Encoding encoding) {
  return Convert<std::string, std::u16string_view>(text, encoding, IcuEncodeAppend, EncodeCp932);
}

// These two are called once per CSV cell or XML text, so they use ICU's string functions,
// which need no converter to be opened. They are as strict as the converter.
std::optional<std::u16string> Utf8ToUtf16(std::string_view utf8) {
  if (utf8.size() > static_cast<std::size_t>(INT32_MAX))
    return DecodeText(utf8, Encoding::kUtf8);
  std::u16string out(utf8.size(), u'\0');
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8(out.data(), static_cast<int32_t>(out.size()), &length, utf8.data(),
                static_cast<int32_t>(utf8.size()), &status);
  if (U_FAILURE(status))
    return std::nullopt;
  out.resize(static_cast<std::size_t>(length));
  return out;
}

std::optional<std::string> Utf16ToUtf8(std::u16string_view utf16) {
  if (utf16.size() > static_cast<std::size_t>(INT32_MAX / 3)) {
    return EncodeText(utf16, Encoding::kUtf8);
  }
  std::string out(utf16.size() * 3, '\0');
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &length, utf16.data(),
              static_cast<int32_t>(utf16.size()), &status);
  if (U_FAILURE(status))
    return std::nullopt;
  out.resize(static_cast<std::size_t>(length));
  return out;
}

std::size_t CountCodePoints(std::u16string_view text) {
  CodePointCounter counter;
  for (const char16_t c : text) {
    counter.Add(c);
  }
  return counter.count();
}

void AppendUtf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string AsciiLower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    c = AsciiLower(c);
  return lower;
}

}  // namespace qevra::formats
