// core/key_stamp_file.cc
#include "core/key_stamp_file.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

#include "core/atomic_file.h"

namespace qevra::core {

namespace fs = std::filesystem;

fs::path KeyStampPath(const fs::path& conf_dir) {
  return conf_dir / "tt.hed";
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
  const fs::file_status status = fs::symlink_status(key_path, ec);
  if (ec && status.type() != fs::file_type::not_found) {
    return {.status = KeyStampStatus::kCannotRead};
  }

  if (status.type() == fs::file_type::directory) {
    return {.status = KeyStampStatus::kCannotRead};
  }
  if (status.type() == fs::file_type::not_found) {
    std::string stamp = now_key_stamp();
    if (!WriteFileAtomically(key_path, stamp, Durability::kSync)) {
      return {.status = KeyStampStatus::kCannotWrite};
    }
    return {.status = KeyStampStatus::kCreated, .stamp = std::move(stamp)};
  }

  std::ifstream in(key_path, std::ios::binary);
  if (!in) {
    return {.status = KeyStampStatus::kCannotRead};
  }
  std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) {
    return {.status = KeyStampStatus::kCannotRead};
  }
  content.resize(std::min(content.size(), content.find('\n')));
  return {.status = KeyStampStatus::kRead, .stamp = std::move(content)};
}

}  // namespace qevra::core
