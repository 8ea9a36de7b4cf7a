// fuzz/make_corpus.cc
//
// Writes the seed corpora of the fuzz targets into the folder given as the only argument
// (one subfolder per target), made with the program's own encoders and writers so that the
// fuzzers start from real an_ digit strings, stems, encodings, tables and documents.
// fuzz/make_corpus.sh runs it; its output is committed under fuzz/corpus/.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cipher/unit_codec.h"
#include "jobs/csv_file.h"
#include "jobs/docx_file.h"
#include "jobs/text_codecs.h"

namespace {

namespace fs = std::filesystem;
using qevra::jobs::Encoding;

bool failed = false;

void Write(const fs::path& folder, std::string_view name, std::string_view bytes) {
  fs::create_directories(folder);
  std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", (folder / name).c_str());
    failed = true;
  }
}

std::string Encoded(std::u16string_view text, Encoding encoding) {
  const std::optional<std::string> bytes = qevra::jobs::EncodeText(text, encoding);
  if (!bytes) {
    std::fprintf(stderr, "a seed text does not encode\n");
    failed = true;
  }
  return bytes.value_or("");
}

std::string Utf16Le(std::u16string_view text) {
  std::string bytes;
  for (const char16_t c : text) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  return bytes;
}

// decode_unit: the parameter bytes, then an an_ digit string.
void DecodeUnitSeeds(const fs::path& folder) {
  const struct {
    const char* name;
    int tobisu;
    int rtnum;
    std::u16string_view text;
  } kSeeds[] = {
      {"one_character", 9, 0, u"a"},
      {"hiragana", 23, 417, u"こんにちは"},
      {"one_full_chunk", 68, 959, u"abcdefghijklmnopqr"},
      {"two_chunks", 40, 123, u"abcdefghijklmnopqrs"},
      {"tab_line_feed_astral", 57, 999, u"行\t一\n二\U0001F363"},
      {"zeros", 31, 5, std::u16string_view(u"\0\0\0\0", 4)},
  };
  for (const auto& seed : kSeeds) {
    std::string bytes = {static_cast<char>(seed.tobisu - 9), static_cast<char>(seed.rtnum >> 8),
                         static_cast<char>(seed.rtnum & 0xFF)};
    bytes += qevra::cipher::EncodeUnit(seed.text, seed.tobisu, seed.rtnum);
    Write(folder, seed.name, bytes);
  }
  Write(folder, "short", std::string("\x00\x00\x00", 3) + "0123456789");
  Write(folder, "header_85", std::string("\x00\x00\x00", 3) + "85" + std::string(198, '0'));
}

void BaseNameSeeds(const fs::path& folder) {
  const struct {
    const char* name;
    std::u16string_view stem;
  } kSeeds[] = {
      {"plain", u"an_report_2024-01-02_03-04-05"},
      {"earliest_shortest", u"ban_x_1234-56_y__2024-01-02_03-04-05"},
      {"full_width_digits", u"an_報告_２０２４-０１-02_03-04-05"},
      {"astral_digits", u"an_x_\U0001D7D0\U0001D7CE\U0001D7D0\U0001D7D2-01"},
      {"upper_case", u"AN_x_2024-01-02_03-04-05"},
      {"line_feed", u"an_a\nb_2024-01-02_03-04-05"},
      {"year_and_month", u"an_x_2024-01"},
  };
  for (const auto& seed : kSeeds) {
    Write(folder, seed.name, Utf16Le(seed.stem));
  }
}

void TextSeeds(const fs::path& folder) {
  Write(folder, "utf8_hiragana", Encoded(u"こんにちは", Encoding::kUtf8));
  Write(folder, "utf8_bom_crlf",
        "\xEF\xBB\xBF" + Encoded(u"一行\r\n二行\r三行\n", Encoding::kUtf8));
  Write(folder, "shift_jis", Encoded(u"日本語のテキスト〜", Encoding::kShiftJis));
  Write(folder, "cp932_only", Encoded(u"①～￢髙", Encoding::kCp932));
  Write(folder, "yen_tilde", "\x5C\x7E\xA5\xDF");
  Write(folder, "invalid", "ok\x80\xFF\xEF\xBB");
}

void CsvSeeds(const fs::path& folder) {
  Write(folder, "plain", "a,b,c\r\n1,2,3\r\n");
  Write(folder, "quotes_and_blank_lines",
        "\"a,b\",\"say \"\"hi\"\"\",\"line\r\nend\"\r\n,,\r\n\r\n\"\",x\n last ,\t\r");
  Write(folder, "ragged", "1\n1,2,3\n1,2\n");
  Write(folder, "utf8_bom",
        "\xEF\xBB\xBF" + Encoded(u"名前,値\r\n山田,００７\r\n", Encoding::kUtf8));
  Write(folder, "shift_jis", Encoded(u"名前,\"値,〜\"\r\n", Encoding::kShiftJis));
  Write(folder, "unterminated", "a,\"b\r\nc\r\n");
  const qevra::jobs::CsvTable encrypted = {
      {std::u16string(u"0123456789"), std::nullopt},
      {std::nullopt, std::nullopt},
  };
  Write(folder, "formatted", qevra::jobs::FormatCsv(encrypted).value_or(""));
}

void DocxSeeds(const fs::path& folder) {
  const std::vector<std::vector<std::u16string>> kDocuments = {
      {u"一つ目", u"", u"three\tfour\nfive"},
      {},
  };
  const char* const kNames[] = {"three_paragraphs.docx", "empty.docx"};
  for (std::size_t i = 0; i < kDocuments.size(); ++i) {
    const std::optional<std::string> document = qevra::jobs::BuildDocx(kDocuments[i]);
    if (!document) {
      std::fprintf(stderr, "BuildDocx refused a seed\n");
      failed = true;
    }
    Write(folder, kNames[i], document.value_or(""));
  }
  Write(folder, "paragraphs", Utf16Le(u"abc\uFFFF\uFFFFdef\tg\nh\uFFFF日本"));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  const fs::path root = argv[1];
  DecodeUnitSeeds(root / "decode_unit");
  BaseNameSeeds(root / "base_name");
  TextSeeds(root / "text_decode");
  CsvSeeds(root / "csv_read");
  DocxSeeds(root / "docx_read");
  return failed ? 1 : 0;
}
