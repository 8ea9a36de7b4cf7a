// formats/zip_source.cc
//
// libzip's function source over core::RegularFileReader: positioned reads, so that the
// reader's own position is never relied on.
#include "formats/zip_source.h"

#include <algorithm>
#include <new>

namespace qevra::formats {
namespace {

// State of one source, handed to libzip and deleted by the callback on ZIP_SOURCE_FREE. `size` is
// fixed when the source is made, and `offset` is the next byte to read, so reads never depend on
// the file's own position.
struct ReaderSource {
  core::RegularFileReader* file = nullptr;
  std::uint64_t size = 0;
  std::uint64_t offset = 0;
  zip_error_t error{};
};

// libzip calls this for each command it needs. On failure it returns -1 and keeps the error in
// `error` for ZIP_SOURCE_ERROR to hand back.
zip_int64_t Callback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  auto* source = static_cast<ReaderSource*>(state);
  switch (command) {
    case ZIP_SOURCE_OPEN:
      source->offset = 0;
      return 0;
    case ZIP_SOURCE_READ: {
      // Clamps the offset so that a seek past the end leaves nothing to read instead of wrapping:
      // size 100 at offset 120 gives 0.
      const std::uint64_t left = source->size - std::min(source->offset, source->size);
      std::uint64_t want = std::min<std::uint64_t>(length, left);
      auto* out = static_cast<char*>(data);
      std::uint64_t got = 0;
      // ReadAt may return fewer bytes than asked, so this loops until `want` is met, the file ends
      // or a read fails.
      while (got < want) {
        const std::ptrdiff_t n = source->file->ReadAt(source->offset + got, out + got,
                                                      static_cast<std::size_t>(want - got));
        if (n < 0) {
          zip_error_set(&source->error, ZIP_ER_READ, 0);
          return -1;
        }
        if (n == 0) {
          break;  // the file shrank: what is left reads as its end
        }
        got += static_cast<std::uint64_t>(n);
      }
      source->offset += got;
      return static_cast<zip_int64_t>(got);
    }
    case ZIP_SOURCE_CLOSE:
      return 0;
    case ZIP_SOURCE_STAT: {
      // STAT needs room for a whole zip_stat_t, and only the size is marked valid.
      if (length < sizeof(zip_stat_t)) {
        zip_error_set(&source->error, ZIP_ER_INVAL, 0);
        return -1;
      }
      auto* stat = static_cast<zip_stat_t*>(data);
      zip_stat_init(stat);
      stat->size = source->size;
      stat->valid |= ZIP_STAT_SIZE;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&source->error, data, length);
    case ZIP_SOURCE_FREE:
      zip_error_fini(&source->error);
      delete source;
      return 0;
    case ZIP_SOURCE_SEEK: {
      // Resolves the seek's whence and distance against the current offset and size, and sets the
      // error when the target is invalid.
      const zip_int64_t to = zip_source_seek_compute_offset(source->offset, source->size, data,
                                                            length, &source->error);
      if (to < 0) {
        return -1;
      }
      source->offset = static_cast<std::uint64_t>(to);
      return 0;
    }
    case ZIP_SOURCE_TELL:
      return static_cast<zip_int64_t>(source->offset);
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(
          ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR,
          ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_SUPPORTS, -1);
    default:
      zip_error_set(&source->error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

}  // namespace

zip_source_t* OpenZipReaderSource(core::RegularFileReader& file, std::uint64_t size,
                                  zip_error_t* error) {
  // The source keeps only a pointer to `file`, so the file must outlive the source.
  auto* state = new (std::nothrow) ReaderSource{.file = &file, .size = size};
  if (state == nullptr) {
    zip_error_set(error, ZIP_ER_MEMORY, 0);
    return nullptr;
  }
  zip_error_init(&state->error);
  zip_source_t* source = zip_source_function_create(&Callback, state, error);
  // Without a source, nothing will send FREE, so the state is released here.
  if (source == nullptr) {
    zip_error_fini(&state->error);
    delete state;
  }
  return source;
}

}  // namespace qevra::formats
