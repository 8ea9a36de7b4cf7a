// formats/zip_writer.h
//
// Writing a zip in one pass into a ByteSink: each new entry deflated as it is added (an
// entry that comes in pieces written as it is deflated, never held), each entry copied from
// another package exactly as it is stored there (its compressed bytes, method and
// checksum; never inflated), then the central directory.
// Every entry carries one fixed time, so the same entries give the same bytes. No zip64:
// more than 65,535 entries or 4 GiB is refused.
//
// No Qt. A writer is used by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "formats/byte_sink.h"
#include "formats/open_xml_package.h"

namespace qevra::formats::open_xml {

class ZipWriter {
 public:
  // Writes into `out`, which must outlive the writer.
  explicit ZipWriter(const ByteSink& out);
  ~ZipWriter();
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  // A new entry `name` holding `bytes`, deflated. False on any failure: the writer is then
  // of no use.
  bool Add(std::string_view name, std::string_view bytes);

  // A new entry `name` whose bytes come in pieces (Append), deflated and written as they
  // come; End writes its size and checksum after them, in a data descriptor. Another entry
  // may be added only after End.
  bool Begin(std::string_view name);
  bool Append(std::string_view piece);
  bool End();

  // The item `item` of `from`, under `name`, as it is stored there (stored or deflated,
  // unencrypted). False when it cannot be read as stored, or `stop` is requested.
  bool Copy(Package& from, Package::Item item, std::string_view name,
            const std::stop_token& stop = {});

  // The central directory: the zip is whole once this returns true.
  bool Finish();

 private:
  struct Entry {
    std::string name;
    bool described = false;  // its checksum and sizes in a data descriptor after its bytes
    std::uint16_t method = 0;
    std::uint32_t crc = 0;
    std::uint64_t compressed = 0;
    std::uint64_t size = 0;
    std::uint64_t offset = 0;
  };

  bool Fail();
  bool Put(std::string_view bytes);
  bool Header(const Entry& entry);
  static std::uint16_t Flags(const Entry& entry);
  bool PutDeflated();  // writes what the entry being deflated has deflated so far

  const ByteSink& out_;
  std::uint64_t written_ = 0;
  std::vector<Entry> entries_;
  bool failed_ = false;
  // The entry being deflated between Begin and End.
  struct Deflating;
  std::unique_ptr<Deflating> deflating_;
};

}  // namespace qevra::formats::open_xml
