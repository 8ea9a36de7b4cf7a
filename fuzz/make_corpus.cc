// fuzz/make_corpus.cc
//
// Writes the seed corpora of the fuzz targets into the folder given as the only argument
// (one subfolder per target), made with the program's own encoders and writers so that the
// fuzzers start from real an_ digit strings, stems, encodings, tables and documents.
// fuzz/make_corpus.sh runs it; its output is committed under fuzz/corpus/.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cipher/unit_codec.h"
#include "formats/csv_file.h"
#include "formats/docx_file.h"
#include "formats/text_codecs.h"
#include "tests/formats/pptx_deck_cases.h"
#include "tests/formats/xlsx_shapes.h"
#include "tests/support/workbook_builder.h"
#include "tests/support/zip_builder.h"

namespace {

namespace fs = std::filesystem;
using qevra::formats::Encoding;

bool failed = false;

void Write(const fs::path& folder, std::string_view name, std::string_view bytes) {
  fs::create_directories(folder);
  std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", (folder / name).string().c_str());
    failed = true;
  }
}

std::string Encoded(std::u16string_view text, Encoding encoding) {
  const std::optional<std::string> bytes = qevra::formats::EncodeText(text, encoding);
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
  // Strings that decode but that the encoder does not write: the checked decode refuses them.
  const std::string one_block = qevra::cipher::EncodeUnit(u"こんにちは", 23, 417);
  const std::string parameters = {static_cast<char>(23 - 9), static_cast<char>(417 >> 8),
                                  static_cast<char>(417 & 0xFF)};
  Write(folder, "stray_digit", parameters + one_block + "7");
  Write(folder, "line_end", parameters + one_block + "\n");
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
  Write(folder, "utf16le_bom", "\xFF\xFE" + Encoded(u"日本語\r\n～𠮷", Encoding::kUtf16Le));
  Write(folder, "utf16be_bom", "\xFE\xFF" + Encoded(u"一行\r二行", Encoding::kUtf16Be));
}

void CsvSeeds(const fs::path& folder) {
  Write(folder, "plain", "a,b,c\r\n1,2,3\r\n");
  Write(folder, "quotes_and_blank_lines",
        "\"a,b\",\"say \"\"hi\"\"\",\"line\r\nend\"\r\n,,\r\n\r\n\"\",x\n last ,\t\r");
  Write(folder, "ragged", "1\n1,2,3\n1,2\n");
  Write(folder, "utf8_bom",
        "\xEF\xBB\xBF" + Encoded(u"名前,値\r\n山田,００７\r\n", Encoding::kUtf8));
  Write(folder, "shift_jis", Encoded(u"名前,\"値,〜\"\r\n", Encoding::kShiftJis));
  Write(folder, "utf16le_bom",
        "\xFF\xFE" + Encoded(u"名前,\"値,～\"\r\n山田,００７\r\n", Encoding::kUtf16Le));
  Write(folder, "unterminated", "a,\"b\r\nc\r\n");
  Write(folder, "quotes_in_unquoted_fields", "12\" pipe,5\r\n\"x\"y,\"a\"\"b\"c,d\"\"\r\n");
  // Tables that pad to far more cells than they hold: a long row of commas, then many
  // blank lines; and a long run of commas.
  Write(folder, "padded", std::string(6000, ',') + "\r\n" + std::string(6000, '\n'));
  Write(folder, "comma_run", std::string(20'000, ',') + std::string(60, '\n'));
  const qevra::formats::CsvTable encrypted = {
      {std::u16string(u"0123456789"), std::nullopt},
      {std::nullopt, std::nullopt},
  };
  Write(folder, "formatted", qevra::formats::FormatCsv(encrypted).value_or(""));
}

constexpr std::string_view kWordNamespace =
    "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

// `count` copies of `piece`.
std::string Repeated(std::string_view piece, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    out += piece;
  }
  return out;
}

// Main parts of the shapes that once cost the reader time or memory out of proportion:
// empty paragraphs in their shortest form, and long tokens (a comment, an attribute
// value, an element name) and many attributes; `scale` is about their size in bytes.
std::vector<std::pair<std::string, std::string>> HostileMainParts(std::size_t scale) {
  const std::string open = "<w:document xmlns:w=\"" + std::string(kWordNamespace) + "\"";
  const std::string letters(scale, 'a');
  std::string attributes;
  for (std::size_t i = 0; attributes.size() < std::min<std::size_t>(scale, 64 << 10); ++i) {
    attributes += " a" + std::to_string(i) + "=\"\"";
  }
  return {
      {"many_empty_paragraphs", "<document xmlns=\"" + std::string(kWordNamespace) + "\"><body>" +
                                    Repeated("<p/>", scale / 4) + "</body></document>"},
      {"long_comment", open + "><!--" + letters + "--><w:body><w:p/></w:body></w:document>"},
      {"long_attribute_value",
       open + " x=\"" + letters + "\"><w:body><w:p/></w:body></w:document>"},
      {"long_element_name", open + "><w:body><a" + letters + "/><w:p/></w:body></w:document>"},
      {"many_attributes", open + "><w:body><w:p" + attributes + "/></w:body></w:document>"},
  };
}

// A package of the parts a reader needs, `main_part` as word/document.xml, deflated.
std::string PackageWithMainPart(const std::string& main_part) {
  const std::string content_types =
      "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/"
      "content-types\"><Default Extension=\"rels\" ContentType=\"application/"
      "vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"xml\" "
      "ContentType=\"application/xml\"/></Types>";
  const std::string rels =
      "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/"
      "2006/relationships\"><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/"
      "officeDocument/2006/relationships/officeDocument\" Target=\"word/document.xml\"/>"
      "</Relationships>";
  const std::optional<std::string> bytes = qevra::testing_support::ZipArchive({
      {"[Content_Types].xml", content_types},
      {"_rels/.rels", rels},
      {"word/document.xml", main_part},
  });
  if (!bytes) {
    std::fprintf(stderr, "cannot make a package\n");
    failed = true;
  }
  return bytes.value_or("");
}

void DocxSeeds(const fs::path& folder) {
  const std::vector<std::vector<std::u16string>> kDocuments = {
      {u"一つ目", u"", u"three\tfour\nfive"},
      {},
  };
  const char* const kNames[] = {"three_paragraphs.docx", "empty.docx"};
  for (std::size_t i = 0; i < kDocuments.size(); ++i) {
    const std::optional<std::string> document = qevra::formats::BuildDocx(kDocuments[i]);
    if (!document) {
      std::fprintf(stderr, "BuildDocx refused a seed\n");
      failed = true;
    }
    Write(folder, kNames[i], document.value_or(""));
  }
  Write(folder, "paragraphs", Utf16Le(u"abc\uFFFF\uFFFFdef\tg\nh\uFFFF日本"));
  // Deflated, these stay small: past the paragraph cap, and long tokens of a megabyte.
  for (const auto& [name, xml] : HostileMainParts(std::size_t{1} << 20)) {
    Write(folder, name + ".docx", PackageWithMainPart(xml));
  }
}

// The main part of a document BuildDocx makes.
std::string MainPartOf(const std::string& document) {
  const std::optional<std::string> xml =
      qevra::testing_support::ZipEntryBytes(document, "word/document.xml");
  if (!xml || xml->empty()) {
    std::fprintf(stderr, "no main part in BuildDocx's document\n");
    failed = true;
  }
  return xml.value_or("");
}

// docx_xml: main parts, as the reader meets them inside a package.
void DocxXmlSeeds(const fs::path& folder) {
  const std::optional<std::string> built =
      qevra::formats::BuildDocx({u"一つ目", u"", u"three\tfour\nfive & <six>"});
  Write(folder, "built.xml", MainPartOf(built.value_or("")));
  const std::string open =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
      "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
      "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\"><w:body>";
  const std::string close = "</w:body></w:document>";
  Write(folder, "table.xml",
        open +
            "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>cell</w:t></w:r></w:p>"
            "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>nested</w:t></w:r></w:p></w:tc></w:tr></w:tbl>"
            "</w:tc></w:tr></w:tbl>" +
            close);
  Write(folder, "fields.xml",
        open +
            "<w:p><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText>PAGE"
            "</w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>"
            "1</w:t></w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r><w:fldSimple "
            "w:instr=\"DATE\"><w:r><w:t>today</w:t></w:r></w:fldSimple></w:p>" +
            close);
  Write(folder, "controls_and_boxes.xml",
        open +
            "<w:sdt><w:sdtContent><w:p><w:r><w:t xml:space=\"preserve\"> kept </w:t><w:tab/>"
            "<w:br/><w:cr/><w:noBreakHyphen/><w:softHyphen/><w:sym w:char=\"F020\"/></w:r></w:p>"
            "</w:sdtContent></w:sdt><w:p><w:r><mc:AlternateContent><mc:Choice Requires=\"wps\">"
            "<w:drawing/></mc:Choice><mc:Fallback><w:pict><w:txbxContent><w:p><w:r><w:t>box"
            "</w:t></w:r></w:p></w:txbxContent></w:pict></mc:Fallback></mc:AlternateContent>"
            "<w:delText>gone</w:delText></w:r><w:ins><w:r><w:t>added</w:t></w:r></w:ins></w:p>" +
            close);
  Write(folder, "doctype.xml",
        "<?xml version=\"1.0\"?><!DOCTYPE w:document [<!ENTITY a \"lol\">]>" +
            open.substr(open.find("<w:document")) + "<w:p><w:r><w:t>&a;</w:t></w:r></w:p>" + close);
  Write(folder, "utf16.xml",
        Utf16Le(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><w:document xmlns:w=\""
                u"http://purl.oclc.org/ooxml/wordprocessingml/main\"><w:body><w:p><w:r><w:t>"
                u"日本語</w:t></w:r></w:p></w:body></w:document>"));
  // Stored as they are, so kept small: the fuzzer grows them.
  for (const auto& [name, xml] : HostileMainParts(4096)) {
    Write(folder, name + ".xml", xml);
  }
}

}  // namespace

// xlsx_read: small workbooks, each with the parts a reader follows and one shape of cells
// or of what a sheet carries.
void XlsxSeeds(const fs::path& folder) {
  const struct {
    const char* name;
    const char* shared;
    const char* cells;
    const char* extra;
  } kSeeds[] = {
      {"shared_and_inline.xlsx",
       "<si><t>山田</t><rPh sb=\"0\" eb=\"2\"><t>ヤマダ</t></rPh></si><si><r><t>a</t></r>"
       "<r><t>_x000D_b</t></r></si>",
       "<row r=\"1\" ht=\"20\" customHeight=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c>"
       "<c r=\"B1\" t=\"s\" s=\"1\"><v>1</v></c><c r=\"C1\" t=\"inlineStr\"><is><t>in</t>"
       "</is></c></row><row><c t=\"str\"><v>s</v></c><c t=\"b\"><v>1</v></c></row>",
       "<mergeCells><mergeCell ref=\"A1:B1\"/></mergeCells>"},
      {"formulas.xlsx", "",
       "<row r=\"1\"><c r=\"A1\"><v>2</v></c><c r=\"B1\" t=\"str\"><f>A1&amp;\"x\"</f>"
       "<v>2x</v></c><c r=\"C1\" t=\"str\"><f t=\"array\" ref=\"C1:C2\">A1:A2</f><v>2</v></c>"
       "</row><row r=\"2\"><c r=\"C2\" t=\"str\"><v>r</v></c><c r=\"D2\"><f t=\"shared\" "
       "ref=\"D2:D3\" si=\"0\">T[a]</f><v>1</v></c></row>",
       ""},
      {"cell_types.xlsx", "<si><t xml:space=\"preserve\"> 前後 </t></si>",
       "<row r=\"1\"><c r=\"A1\" t=\"e\"><v>#N/A</v></c><c r=\"B1\" t=\"d\">"
       "<v>2024-01-02T03:04:05</v></c><c r=\"D1\" t=\"n\">"
       "<v>1E+300</v></c><c r=\"E1\" t=\"s\"><v>0</v></c></row><row r=\"3\" hidden=\"1\">"
       "<c r=\"A3\" t=\"inlineStr\"><is><r><rPr><b/></rPr><t>太</t></r><r><t>字</t></r></is>"
       "</c><c r=\"B3\" t=\"str\"><v>&amp;&lt;_x0009_&#x10000;</v></c></row>",
       "<hyperlinks><hyperlink ref=\"E1\" display=\"x\"/></hyperlinks>"},
      {"sparse_rows.xlsx", "<si><t>端</t></si>",
       "<row r=\"2\" spans=\"2:16384\"><c r=\"XFD2\" t=\"s\"><v>0</v></c></row>"
       "<row r=\"1048576\"><c r=\"A1048576\" t=\"s\" s=\"1\"><v>0</v></c>"
       "<c t=\"s\"><v>0</v></c></row>",
       "<mergeCells count=\"1\"><mergeCell ref=\"XFC2:XFD2\"/></mergeCells>"},
  };
  for (const auto& seed : kSeeds) {
    Write(folder, seed.name,
          qevra::testing_support::workbooks::Bytes(
              {.sheets = {seed.cells},
               .names = {"a"},
               .shared = seed.shared,
               .cell_formats = 2,
               .date1904 = true,
               .sheet_head = "<cols><col min=\"1\" max=\"2\" width=\"9\"/></cols>",
               .sheet_extra = seed.extra}));
  }
  // And every workbook shape of the Excel tests: views, filters, formats, validations,
  // pictures and the values office programs write.
  for (const qevra::testing_support::workbooks::Shape& shape :
       qevra::testing_support::workbooks::Shapes()) {
    Write(folder, "shape_" + shape.name + ".xlsx",
          qevra::testing_support::workbooks::Bytes(shape.book));
  }
}

// The decks of the PowerPoint tests' table of deck shapes.
void PptxSeeds(const fs::path& folder) {
  int n = 0;
  for (const auto& c : qevra::formats::pptx_decks::DeckCases()) {
    const std::optional<std::string> bytes = qevra::formats::pptx_decks::DeckBytes(c.deck);
    if (!bytes) {
      failed = true;
      continue;
    }
    Write(folder, "deck" + std::to_string(++n) + ".pptx", *bytes);
  }
}

// xml_pieces: a byte that chooses the cuts, then a part: markup of every kind the counter
// tells apart, in UTF-8 and UTF-16, within the target's caps and past them.
void XmlPiecesSeeds(const fs::path& folder) {
  const std::string utf16 = [] {
    std::string bytes = "\xFF\xFE";
    for (const char c : std::string_view("<r a='1'><!-- <x> --><s/>t&amp;</r>"))
      bytes += std::string{c, '\0'};
    return bytes;
  }();
  const struct {
    const char* name;
    std::string part;
  } kSeeds[] = {
      {"markup",
       "<?xml version=\"1.0\"?><p:r xmlns:p=\"urn:p\" a=\"x>y\" p:b='1=2'>"
       "<!-- <c> --><![CDATA[<d>]]><?pi <e>?>&lt;&#x41;<s/></p:r>"},
      {"utf16le", utf16},
      {"references", "<r>&amp;&quot;&#12354;&unknown;</r>"},
      {"doctype", "<!DOCTYPE r [<!ENTITY e \"x\">]><r>&e;</r>"},
      {"past_the_caps", "<r>" + std::string(2000, 'x') +
                            [] {
                              std::string many;
                              for (int i = 0; i < 70; ++i)
                                many += "<c a='1' b='2'/>";
                              return many;
                            }() +
                            "</r>"},
  };
  char cut = 1;
  for (const auto& seed : kSeeds)
    Write(folder, seed.name, std::string(1, cut++) + seed.part);
}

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
  DocxXmlSeeds(root / "docx_xml");
  XlsxSeeds(root / "xlsx_read");
  PptxSeeds(root / "pptx_read");
  XmlPiecesSeeds(root / "xml_pieces");
  return failed ? 1 : 0;
}
