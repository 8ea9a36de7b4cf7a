// formats/zip_source.h
//
// A libzip source that reads a file by its path as the platform names files: the path's
// bytes on POSIX systems, its wide characters on Windows, where the ANSI code page cannot
// hold every file name (zip_source_posix.cc, zip_source_windows.cc).
#pragma once

#include <zip.h>

#include <filesystem>

namespace qevra::formats {

// The whole file at `path`; nullptr with `error` set when it cannot be made.
zip_source_t* OpenZipFileSource(const std::filesystem::path& path, zip_error_t* error);

}  // namespace qevra::formats
