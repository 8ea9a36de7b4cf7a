// formats/zip_source_windows.cc
//
// The libzip file source on Windows: the path's wide characters, so that any file name
// opens.
#include "formats/zip_source.h"

namespace qevra::formats {

zip_source_t* OpenZipFileSource(const std::filesystem::path& path, zip_error_t* error) {
  return zip_source_win32w_create(path.c_str(), 0, -1, error);
}

}  // namespace qevra::formats
