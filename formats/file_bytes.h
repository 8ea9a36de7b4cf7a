// formats/file_bytes.h
//
// The jobs read files through core's regular-files-only reader: whole, or in pieces for
// inputs that may be far larger than what the job keeps of them.
//
// No Qt. Safe to call from any thread.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "core/file_bytes.h"

namespace qevra::formats {

using core::kFilePieceSize;  // every piece ReadFileInPieces hands on but the last is this long
using core::ReadFileBytes;

enum class PiecesRead {
  kRead,        // to the end, or until `take` said no more
  kUnreadable,  // the file could not be opened or read: the pieces so far were not all of it
  kStopped,     // a stop was requested
};

// Reads the regular file at `path` from its start in pieces of kFilePieceSize bytes and
// hands each to `take`, with `last` true on the final one (which may be empty). Stops early,
// and still returns kRead, when `take` returns false. kUnreadable when the file cannot be
// opened or read (a folder, a FIFO or a device is never opened for reading). `stop` is
// looked at before each piece after the first: a file of one piece is always read whole,
// a longer one ends with kStopped once a stop was requested.
PiecesRead ReadFileInPieces(const std::filesystem::path& path,
                            const std::function<bool(std::string_view piece, bool last)>& take,
                            const std::stop_token& stop = {});

// All bytes of the regular file at `path` when it holds at most `cap` bytes; nullopt when
// there is none to read or it is larger. A file whose size is over the cap is refused
// before any of it is read, and one that grows while it is read is never held past the
// cap: memory stays within `cap` and one piece, whatever the file's size.
std::optional<std::string> ReadFileBytesWithin(const std::filesystem::path& path, std::size_t cap);

}  // namespace qevra::formats
