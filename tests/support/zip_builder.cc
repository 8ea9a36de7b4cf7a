// tests/support/zip_builder.cc
//
// libzip writes the archives into a buffer source that it grows as it goes; an entry made
// as it is written is a function source over the entry's fill.
#include "tests/support/zip_builder.h"

#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <list>

namespace qevra::testing_support {
namespace {

// Each entry gets this one modification time, so an archive's bytes do not depend on when the test
// runs.
constexpr std::time_t kEntryTime = 1704067200;  // 2024-01-01: any fixed time after 1980 does
// Each entry marked encrypted is encrypted with this same fixed password.
constexpr char kPassword[] = "secret";

zip_int32_t MethodCode(ZipMethod method) {
  switch (method) {
    case ZipMethod::kStored:
      return ZIP_CM_STORE;
    case ZipMethod::kDeflated:
      return ZIP_CM_DEFLATE;
    case ZipMethod::kBzip2:
      return ZIP_CM_BZIP2;
  }
  // Reached only for a value outside the enum's three members.
  return ZIP_CM_DEFLATE;
}

// Always returns false, so a caller can print the refusal and fail in one return.
bool Refused(std::string_view what, const char* message) {
  std::fprintf(stderr, "zip builder: %.*s: %s\n", static_cast<int>(what.size()), what.data(),
               message);
  return false;
}

// The content of an entry with a fill, handed to libzip as it asks for it.
struct FilledSource {
  // Points into the caller's entries, which Build keeps alive until the archive is closed.
  const ZipEntry* entry = nullptr;
  // The bytes handed out so far; OPEN resets it so libzip can read the entry again from its start.
  std::uint64_t offset = 0;
  zip_error_t error{};

  static zip_int64_t Callback(void* state, void* data, zip_uint64_t length,
                              zip_source_cmd_t command) {
    auto& source = *static_cast<FilledSource*>(state);
    switch (command) {
      case ZIP_SOURCE_OPEN:
        source.offset = 0;
        return 0;
      case ZIP_SOURCE_READ: {
        // The count is clamped to what remains: with size 10, offset 8 and length 4096 it is 2; at
        // the end it is 0, which tells libzip the data is over. fill writes straight into libzip's
        // buffer.
        const std::uint64_t count =
            std::min<std::uint64_t>(length, source.entry->size - source.offset);
        source.entry->fill(source.offset, {static_cast<char*>(data), count});
        source.offset += count;
        return static_cast<zip_int64_t>(count);
      }
      case ZIP_SOURCE_CLOSE:
      case ZIP_SOURCE_FREE:
        return 0;
      case ZIP_SOURCE_STAT: {
        // Only the size is reported, so libzip knows the entry's length before reading it.
        auto* stat = static_cast<zip_stat_t*>(data);
        zip_stat_init(stat);
        stat->size = source.entry->size;
        stat->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
      }
      case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&source.error, data, length);
      case ZIP_SOURCE_SUPPORTS:
        // Lists exactly the commands handled above; any other reaches the default case and fails
        // with ZIP_ER_INVAL.
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                              -1);
      default:
        zip_error_set(&source.error, ZIP_ER_INVAL, 0);
        return -1;
    }
  }
};

// Adds `entry` to `archive`; a filled entry's state goes into `filled`, which must outlive
// the archive's close.
bool Add(zip_t* archive, const ZipEntry& entry, zip_flags_t flags,
         std::list<FilledSource>& filled) {
  zip_source_t* source = nullptr;
  if (entry.fill) {
    // A std::list keeps each element's address as more are pushed, so &filled.back() stays valid
    // for the callback while later entries are added.
    filled.push_back({.entry = &entry});
    source = zip_source_function(archive, &FilledSource::Callback, &filled.back());
  } else {
    // With freep 0 the buffer source neither copies nor frees entry.bytes, so the entries must
    // live until the archive is closed.
    source = zip_source_buffer(archive, entry.bytes.data(), entry.bytes.size(), 0);
  }
  if (source == nullptr)
    return Refused(entry.name, zip_strerror(archive));
  const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), source, flags);
  if (index < 0) {
    // A failed add leaves the source with us, so it is freed here; once added, the archive owns
    // it.
    zip_source_free(source);
    return Refused(entry.name, zip_strerror(archive));
  }
  const auto at = static_cast<zip_uint64_t>(index);
  // Compression, modification time and, when asked, AES-256 encryption are set on the added entry;
  // any refusal fails the whole build.
  if (zip_set_file_compression(archive, at, MethodCode(entry.method), 1) != 0 ||
      zip_file_set_mtime(archive, at, kEntryTime, 0) != 0 ||
      (entry.encrypted && zip_file_set_encryption(archive, at, ZIP_EM_AES_256, kPassword) != 0))
    return Refused(entry.name, zip_strerror(archive));
  return true;
}

// All bytes of the buffer source `buffer`.
std::optional<std::string> BytesOf(zip_source_t* buffer) {
  // After zip_close the kept buffer source holds the new archive, read here from its start.
  if (zip_source_open(buffer) != 0) {
    Refused("reading the archive back", zip_error_strerror(zip_source_error(buffer)));
    return std::nullopt;
  }
  std::string bytes;
  char chunk[1 << 16];
  zip_int64_t got = 0;
  while ((got = zip_source_read(buffer, chunk, sizeof chunk)) > 0)
    bytes.append(chunk, static_cast<std::size_t>(got));
  zip_source_close(buffer);
  // A negative read means an error partway through; no partial archive is returned.
  if (got < 0)
    return std::nullopt;
  return bytes;
}

// The archive `base` (a new one when `replace` is false) with `entries` added.
std::optional<std::string> Build(std::string_view base, bool replace,
                                 const std::vector<ZipEntry>& entries) {
  zip_error_t error;
  zip_error_init(&error);
  // libzip owns a copy: once it has written the new archive over a buffer, it frees the
  // old one's data whatever it was told.
  void* copy = base.empty() ? nullptr : std::malloc(base.size());
  if (!base.empty() && copy == nullptr)
    return std::nullopt;
  if (copy != nullptr)
    std::memcpy(copy, base.data(), base.size());
  zip_source_t* buffer = zip_source_buffer_create(copy, base.size(), /*freep=*/1, &error);
  // When the buffer source cannot be made it never took the copy, so the copy is freed here.
  if (buffer == nullptr)
    std::free(copy);
  zip_t* archive = buffer == nullptr ? nullptr
                                     : zip_open_from_source(
                                           buffer, replace ? 0 : ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (archive == nullptr) {
    Refused("opening the archive", zip_error_strerror(&error));
    zip_error_fini(&error);
    zip_source_free(buffer);
    return std::nullopt;
  }
  zip_error_fini(&error);
  zip_source_keep(buffer);  // the archive drops its reference on close; ours reads the bytes

  std::list<FilledSource> filled;
  // all_of stops at the first entry that is refused, so no later entry is added.
  const bool added = std::all_of(entries.begin(), entries.end(), [&](const ZipEntry& entry) {
    // With replace, ZIP_FL_OVERWRITE lets an entry replace one of the same name; without it a
    // duplicate name is refused.
    return Add(archive, entry, replace ? ZIP_FL_OVERWRITE : 0, filled);
  });
  std::optional<std::string> bytes;
  if (!added) {
    // Discarding drops every change; `bytes` stays empty, so the result is nothing.
    zip_discard(archive);
  } else if (zip_close(archive) != 0) {
    Refused("writing the archive", zip_strerror(archive));
    zip_discard(archive);
  } else {
    bytes = BytesOf(buffer);
  }
  // Releases the reference kept above, and with it the buffer holding the archive's data.
  zip_source_free(buffer);
  return bytes;
}

// An archive opened for reading from bytes, discarded with the object.
class ReadArchive {
 public:
  ReadArchive(std::string_view bytes, int flags) {
    zip_error_t error;
    zip_error_init(&error);
    // With freep 0 the source reads `bytes` in place, so those bytes must outlive this object.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (source != nullptr) {
      archive_ = zip_open_from_source(source, ZIP_RDONLY | flags, &error);
      // A failed open leaves the source with us, so it is freed; on success the archive owns it.
      // On any failure archive_ stays null and get() returns null.
      if (archive_ == nullptr)
        zip_source_free(source);
    }
    zip_error_fini(&error);
  }
  ReadArchive(const ReadArchive&) = delete;
  ReadArchive& operator=(const ReadArchive&) = delete;
  ~ReadArchive() {
    if (archive_ != nullptr)
      zip_discard(archive_);
  }

  zip_t* get() const { return archive_; }

 private:
  zip_t* archive_ = nullptr;
};

}  // namespace

std::optional<std::string> ZipArchive(const std::vector<ZipEntry>& entries) {
  // A fresh archive of just these entries; ZipWithEntries instead keeps the archive's other
  // entries and overwrites ones of the same name.
  return Build({}, /*replace=*/false, entries);
}

std::optional<std::string> ZipWithEntries(std::string_view archive,
                                          const std::vector<ZipEntry>& entries) {
  return Build(archive, /*replace=*/true, entries);
}

bool ZipCanWrite(ZipMethod method) {
  // The second argument 1 asks whether libzip can compress with the method, not just decompress.
  return zip_compression_method_supported(MethodCode(method), 1) != 0;
}

bool ZipCanEncrypt() {
  return zip_encryption_method_supported(ZIP_EM_AES_256, 1) != 0;
}

std::optional<std::vector<ZipEntryInfo>> ZipEntries(std::string_view archive) {
  // ZIP_CHECKCONS makes opening stricter, so an archive that fails libzip's consistency checks
  // gives nothing.
  const ReadArchive read(archive, ZIP_CHECKCONS);
  if (read.get() == nullptr)
    return std::nullopt;
  std::vector<ZipEntryInfo> entries;
  for (zip_int64_t i = 0; i < zip_get_num_entries(read.get(), 0); ++i) {
    zip_stat_t stat;
    if (zip_stat_index(read.get(), static_cast<zip_uint64_t>(i), 0, &stat) != 0)
      return std::nullopt;
    ZipEntryInfo& entry = entries.emplace_back();
    entry.name = stat.name;
    // A compression method other than these three leaves entry.method at its default.
    for (const ZipMethod method : {ZipMethod::kStored, ZipMethod::kDeflated, ZipMethod::kBzip2}) {
      if (stat.comp_method == MethodCode(method))
        entry.method = method;
    }
    // Any encryption method counts, not only the AES-256 this builder writes.
    entry.encrypted = stat.encryption_method != ZIP_EM_NONE;
  }
  return entries;
}

std::optional<std::string> ZipEntryBytes(std::string_view archive, std::string_view name) {
  const ReadArchive read(archive, 0);
  zip_file_t* file =
      read.get() == nullptr ? nullptr : zip_fopen(read.get(), std::string(name).c_str(), 0);
  // An archive that does not open and a name it lacks both give nothing.
  if (file == nullptr)
    return std::nullopt;
  std::string bytes;
  char chunk[4096];
  zip_int64_t got = 0;
  while ((got = zip_fread(file, chunk, sizeof chunk)) > 0)
    bytes.append(chunk, static_cast<std::size_t>(got));
  zip_fclose(file);
  // A read error midway gives nothing rather than the entry's first bytes.
  if (got < 0)
    return std::nullopt;
  return bytes;
}

}  // namespace qevra::testing_support
