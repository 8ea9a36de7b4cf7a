// formats/zip_writer.cc
//
// The zip format written by hand, with zlib's raw deflate; nothing is ever written twice.
// An entry added whole or copied has its size and checksum in its local header. An entry
// that comes in pieces is written as it is deflated, its size and checksum in a data
// descriptor after its bytes (as the central directory gives them too), so that nothing
// of it is held.
#include "formats/zip_writer.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace qevra::formats::open_xml {
namespace {

constexpr std::uint16_t kStored = 0;
constexpr std::uint16_t kDeflated = 8;
constexpr std::uint16_t kVersion = 20;             // 2.0: deflate
constexpr std::uint16_t kUtf8Names = 0x0800;       // general purpose flag bit 11
constexpr std::uint16_t kDataDescriptor = 0x0008;  // bit 3: sizes after the bytes
// 2 January 1980, 12:00, in the MS-DOS form.
constexpr std::uint16_t kTime = 12 << 11;
constexpr std::uint16_t kDate = (1 << 5) | 2;
constexpr std::uint64_t kMax32 = 0xFFFFFFFFu;
constexpr std::size_t kMaxEntries = 0xFFFF;

void Le16(std::string& out, std::uint16_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>(value >> 8);
}

void Le32(std::string& out, std::uint64_t value) {
  for (int shift = 0; shift < 32; shift += 8)
    out += static_cast<char>((value >> shift) & 0xFF);
}

// The deflate level of every entry: a sheet of a million cells deflates four times as fast
// as at zlib's default level (6), into about a tenth more bytes.
constexpr int kDeflateLevel = 3;

// `bytes` as a raw deflate stream (no zlib header).
std::optional<std::string> Deflated(std::string_view bytes) {
  z_stream z{};
  if (deflateInit2(&z, kDeflateLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    return std::nullopt;
  std::string out(deflateBound(&z, static_cast<uLong>(bytes.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  if (result != Z_STREAM_END)
    return std::nullopt;
  return out;
}

}  // namespace

// The general purpose flags of `entry`.
std::uint16_t ZipWriter::Flags(const Entry& entry) {
  return entry.described ? kUtf8Names | kDataDescriptor : kUtf8Names;
}

struct ZipWriter::Deflating {
  z_stream z{};
  Entry entry;
  std::string deflated;  // what the last Put deflated, to be written

  ~Deflating() { deflateEnd(&z); }

  // Deflates `piece` (all of it), finishing the stream when `finish`.
  bool Put(std::string_view piece, bool finish) {
    if (!piece.empty()) {
      entry.crc =
          static_cast<std::uint32_t>(crc32(entry.crc, reinterpret_cast<const Bytef*>(piece.data()),
                                           static_cast<uInt>(piece.size())));
    }
    entry.size += piece.size();
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
    z.avail_in = static_cast<uInt>(piece.size());
    for (;;) {
      char buffer[1 << 16];
      z.next_out = reinterpret_cast<Bytef*>(buffer);
      z.avail_out = sizeof buffer;
      const int result = deflate(&z, finish ? Z_FINISH : Z_NO_FLUSH);
      if (result == Z_STREAM_ERROR)
        return false;
      deflated.append(buffer, sizeof buffer - z.avail_out);
      if (finish ? result == Z_STREAM_END : z.avail_in == 0 && z.avail_out != 0)
        return true;
    }
  }
};

ZipWriter::ZipWriter(const ByteSink& out) : out_(out) {}
ZipWriter::~ZipWriter() = default;

bool ZipWriter::Begin(std::string_view name) {
  if (failed_ || deflating_)
    return Fail();
  auto deflating = std::make_unique<Deflating>();
  if (deflateInit2(&deflating->z, kDeflateLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    return Fail();
  }
  deflating->entry = {.name = std::string(name), .described = true, .method = kDeflated};
  if (!Header(deflating->entry))
    return false;
  deflating_ = std::move(deflating);
  return true;
}

bool ZipWriter::Append(std::string_view piece) {
  if (failed_ || !deflating_)
    return Fail();
  while (!piece.empty()) {
    const std::size_t size = std::min<std::size_t>(piece.size(), UINT_MAX);
    if (deflating_->entry.size + size > kMax32 || !deflating_->Put(piece.substr(0, size), false) ||
        !PutDeflated())
      return Fail();
    piece.remove_prefix(size);
  }
  return true;
}

bool ZipWriter::PutDeflated() {
  Deflating& deflating = *deflating_;
  deflating.entry.compressed += deflating.deflated.size();
  const bool put = deflating.entry.compressed <= kMax32 && Put(deflating.deflated);
  deflating.deflated.clear();
  return put;
}

bool ZipWriter::End() {
  if (failed_ || !deflating_ || !deflating_->Put({}, true) || !PutDeflated())
    return Fail();
  const std::unique_ptr<Deflating> done = std::move(deflating_);
  Entry& entry = entries_.back();
  entry.crc = done->entry.crc;
  entry.compressed = done->entry.compressed;
  entry.size = done->entry.size;
  std::string descriptor;
  Le32(descriptor, 0x08074b50);
  Le32(descriptor, entry.crc);
  Le32(descriptor, entry.compressed);
  Le32(descriptor, entry.size);
  return Put(descriptor) && written_ <= kMax32;
}

bool ZipWriter::Fail() {
  failed_ = true;
  return false;
}

bool ZipWriter::Put(std::string_view bytes) {
  if (failed_ || !out_(bytes)) {
    failed_ = true;
    return false;
  }
  written_ += bytes.size();
  return true;
}

bool ZipWriter::Header(const Entry& entry) {
  if (entry.name.empty() || entry.name.size() > 0xFFFF || entries_.size() >= kMaxEntries ||
      entry.compressed > kMax32 || entry.size > kMax32 || written_ > kMax32) {
    return Fail();
  }
  std::string header;
  Le32(header, 0x04034b50);
  Le16(header, kVersion);
  Le16(header, Flags(entry));
  Le16(header, entry.method);
  Le16(header, kTime);
  Le16(header, kDate);
  Le32(header, entry.crc);
  Le32(header, entry.compressed);
  Le32(header, entry.size);
  Le16(header, static_cast<std::uint16_t>(entry.name.size()));
  Le16(header, 0);
  header += entry.name;
  entries_.push_back(entry);
  entries_.back().offset = written_;
  return Put(header);
}

bool ZipWriter::Add(std::string_view name, std::string_view bytes) {
  if (failed_ || deflating_ || bytes.size() > kMax32)
    return Fail();
  const std::optional<std::string> deflated = Deflated(bytes);
  if (!deflated)
    return Fail();
  const Entry entry{
      .name = std::string(name),
      .method = kDeflated,
      .crc = static_cast<std::uint32_t>(
          crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size()))),
      .compressed = deflated->size(),
      .size = bytes.size()};
  return Header(entry) && Put(*deflated);
}

bool ZipWriter::Copy(Package& from, Package::Item item, std::string_view name,
                     const std::stop_token& stop) {
  if (failed_ || deflating_)
    return Fail();
  const std::optional<Package::StoredItem> stored = from.Stored(item);
  if (!stored || (stored->method != kStored && stored->method != kDeflated))
    return Fail();
  const Entry entry{.name = std::string(name),
                    .method = stored->method,
                    .crc = stored->crc,
                    .compressed = stored->compressed_size,
                    .size = stored->size};
  if (!Header(entry))
    return false;
  std::uint64_t copied = 0;
  const bool read = from.ReadStored(
      item,
      [&](std::string_view piece) {
        copied += piece.size();
        return copied <= entry.compressed && Put(piece);
      },
      stop);
  if (!read || copied != entry.compressed)
    return Fail();
  return true;
}

bool ZipWriter::Finish() {
  if (failed_ || deflating_)
    return Fail();
  const std::uint64_t start = written_;
  std::string directory;
  for (const Entry& entry : entries_) {
    Le32(directory, 0x02014b50);
    Le16(directory, kVersion);
    Le16(directory, kVersion);
    Le16(directory, Flags(entry));
    Le16(directory, entry.method);
    Le16(directory, kTime);
    Le16(directory, kDate);
    Le32(directory, entry.crc);
    Le32(directory, entry.compressed);
    Le32(directory, entry.size);
    Le16(directory, static_cast<std::uint16_t>(entry.name.size()));
    Le16(directory, 0);  // extra field
    Le16(directory, 0);  // comment
    Le16(directory, 0);  // disk
    Le16(directory, 0);  // internal attributes
    Le32(directory, 0);  // external attributes
    Le32(directory, entry.offset);
    directory += entry.name;
  }
  if (start + directory.size() > kMax32)
    return Fail();
  Le32(directory, 0x06054b50);
  Le16(directory, 0);
  Le16(directory, 0);
  Le16(directory, static_cast<std::uint16_t>(entries_.size()));
  Le16(directory, static_cast<std::uint16_t>(entries_.size()));
  Le32(directory, 0);  // the directory's size, set below
  Le32(directory, start);
  Le16(directory, 0);
  // The size of the central directory proper: everything before the end record.
  const std::uint64_t size = directory.size() - 22;
  for (int i = 0; i < 4; ++i)
    directory[directory.size() - 10 + static_cast<std::size_t>(i)] =
        static_cast<char>((size >> (8 * i)) & 0xFF);
  return Put(directory);
}

}  // namespace qevra::formats::open_xml
