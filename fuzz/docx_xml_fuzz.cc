// fuzz/docx_xml_fuzz.cc
//
// The Word reader's XML side: the bytes are the main part of an otherwise valid package
// (stored, so the fuzzer's bytes reach the XML parser as they are). The reader must
// refuse or read, never crash, hang or run out of memory, and what it reads must survive
// BuildDocx and a second reading (docx_round_trip.h).
#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/docx_file.h"
#include "fuzz/docx_round_trip.h"
#include "fuzz/fuzz_support.h"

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
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  QEVRA_FUZZ_CHECK(buffer != nullptr);
  zip_t* archive = zip_open_from_source(buffer, ZIP_CREATE | ZIP_TRUNCATE, &error);
  QEVRA_FUZZ_CHECK(archive != nullptr);
  zip_source_keep(buffer);
  const struct {
    const char* name;
    std::string_view bytes;
  } parts[] = {
      {"[Content_Types].xml", kContentTypes},
      {"_rels/.rels", kPackageRels},
      {"word/document.xml", main_part},
  };
  for (const auto& part : parts) {
    zip_source_t* source = zip_source_buffer(archive, part.bytes.data(), part.bytes.size(), 0);
    QEVRA_FUZZ_CHECK(source != nullptr);
    const zip_int64_t index = zip_file_add(archive, part.name, source, 0);
    QEVRA_FUZZ_CHECK(index >= 0);
    QEVRA_FUZZ_CHECK(
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0) == 0);
  }
  QEVRA_FUZZ_CHECK(zip_close(archive) == 0);

  zip_stat_t stat;
  QEVRA_FUZZ_CHECK(zip_source_stat(buffer, &stat) == 0);
  QEVRA_FUZZ_CHECK(zip_source_open(buffer) == 0);
  std::string bytes(stat.size, '\0');
  QEVRA_FUZZ_CHECK(zip_source_read(buffer, bytes.data(), bytes.size()) ==
                   static_cast<zip_int64_t>(bytes.size()));
  zip_source_close(buffer);
  zip_source_free(buffer);
  zip_error_fini(&error);
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string package = Package(qevra::fuzz::AsChars(data, size));
  const std::optional<std::vector<std::u16string>> read =
      qevra::formats::ReadDocxParagraphs(qevra::fuzz::WriteTempFile("input.docx", package));
  if (read) {
    qevra::fuzz::CheckReadParagraphs(*read);
  }
  return 0;
}
