// formats/zip_source.h
//
// A libzip source that reads a package from a file already open through core's
// regular-files-only reader: libzip never opens a path itself, so a FIFO, a device or a
// folder under a package's name is refused before the zip library sees it.
#pragma once

#include <zip.h>

#include <cstdint>

#include "core/file_bytes.h"

namespace qevra::formats {

// A seekable read source over the first `size` bytes of `file` (its size when opened: a
// file that grows afterwards is read as it was). `file` must outlive the source and every
// archive opened from it. nullptr with `error` set when the source cannot be made.
zip_source_t* OpenZipReaderSource(core::RegularFileReader& file, std::uint64_t size,
                                  zip_error_t* error);

}  // namespace qevra::formats
