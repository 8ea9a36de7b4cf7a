// formats/zip_source_posix.cc
//
// The libzip file source on POSIX systems: the path's bytes as libzip opens them.
#include "formats/zip_source.h"

namespace qevra::formats {

zip_source_t* OpenZipFileSource(const std::filesystem::path& path, zip_error_t* error) {
  return zip_source_file_create(path.c_str(), 0, -1, error);
}

}  // namespace qevra::formats
