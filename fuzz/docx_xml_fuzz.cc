// fuzz/docx_xml_fuzz.cc
//
// The Word reader's XML side: the bytes are the main part of an otherwise valid package
// (stored, so the fuzzer's bytes reach the XML parser as they are). The reader must
// refuse or read, never crash, hang or run out of memory, and what it reads must survive
// BuildDocx and a second reading (docx_round_trip.h).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/docx_file.h"
#include "fuzz/docx_round_trip.h"
#include "fuzz/fuzz_support.h"
#include "tests/support/zip_builder.h"

namespace {

constexpr std::string_view kContentTypes =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" "
    "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>";

constexpr std::string_view kPackageRels =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
    "relationships/officeDocument\" Target=\"word/document.xml\"/></Relationships>";

// A package of the three parts a reader needs, with `main_part` as word/document.xml.
std::string Package(std::string_view main_part) {
  using qevra::testing_support::ZipMethod;
  std::optional<std::string> bytes = qevra::testing_support::ZipArchive({
      {"[Content_Types].xml", std::string(kContentTypes), ZipMethod::kStored},
      {"_rels/.rels", std::string(kPackageRels), ZipMethod::kStored},
      {"word/document.xml", std::string(main_part), ZipMethod::kStored},
  });
  QEVRA_FUZZ_CHECK(bytes.has_value());
  return std::move(*bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string package = Package(qevra::fuzz::AsChars(data, size));
  const qevra::formats::Result<std::vector<std::u16string>> read =
      qevra::formats::ReadDocx(qevra::fuzz::WriteTempFile("input.docx", package));
  if (read.ok()) {
    qevra::fuzz::CheckReadParagraphs(read.value);
  }
  return 0;
}
