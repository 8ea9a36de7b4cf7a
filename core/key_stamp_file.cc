// core/key_stamp_file.cc
//
// The key file's read, and its creation through CreateFileAtomically, its owner's alone,
// so that a key file written by another copy at the same moment is read and never
// replaced.
#include "core/key_stamp_file.h"

#include <system_error>
#include <utility>

#include "core/atomic_file.h"
#include "core/file_bytes.h"

namespace qevra::core {

namespace fs = std::filesystem;

fs::path KeyStampPath(const fs::path& conf_dir) {
  return conf_dir / "tt.hed";
}

namespace {

// The first line, without the CR of a line end that an editor saved as CR LF.
std::string FirstLine(std::string content) {
  const std::size_t line_end = content.find('\n');
  if (line_end != std::string::npos) {
    content.resize(line_end > 0 && content[line_end - 1] == '\r' ? line_end - 1 : line_end);
  }
  return content;
}

}  // namespace

KeyStampRead ReadKeyStamp(const fs::path& conf_dir) {
  std::error_code ec;
  if (!fs::is_directory(conf_dir, ec)) {
    return {.load = {.status = KeyStampStatus::kConfMissing}};
  }
  FileRead key = ReadRegularFile(KeyStampPath(conf_dir));
  if (key.status != FileReadStatus::kRead) {
    return {.load = {.status = KeyStampStatus::kCannotRead},
            .missing = key.status == FileReadStatus::kMissing};
  }
  return {.load = {.status = KeyStampStatus::kRead, .stamp = FirstLine(std::move(key.bytes))}};
}

// The stamp is ASCII digits, which read and write the same in every default text encoding
// the program runs under (UTF-8, or a Windows ANSI code page), so its bytes are its text.
KeyStampLoad LoadOrCreateKeyStamp(const fs::path& conf_dir,
                                  const std::function<std::string()>& now_key_stamp) {
  std::error_code ec;
  if (!fs::is_directory(conf_dir, ec)) {
    return {.status = KeyStampStatus::kConfMissing};
  }
  const fs::path key_path = KeyStampPath(conf_dir);
  FileRead key = ReadRegularFile(key_path);
  if (key.status == FileReadStatus::kMissing) {
    std::string stamp = now_key_stamp();
    switch (CreateFileAtomically(key_path, stamp, Durability::kSync, Access::kOwnerOnly)) {
      case CreateResult::kCreated:
        return {.status = KeyStampStatus::kCreated, .stamp = std::move(stamp)};
      case CreateResult::kFailed:
        return {.status = KeyStampStatus::kCannotWrite};
      case CreateResult::kExists:
        // Another copy of the program, started at the same moment, was first: its key is
        // the installation's key, and it may already be encrypting under it.
        key = ReadRegularFile(key_path);
        break;
    }
  }
  if (key.status != FileReadStatus::kRead) {
    return {.status = KeyStampStatus::kCannotRead};
  }
  return {.status = KeyStampStatus::kRead, .stamp = FirstLine(std::move(key.bytes))};
}

}  // namespace qevra::core
