// formats/initial_folder_file.cc
//
// Reading and writing conf/dpath.hed: the folder's text in the system's default encoding,
// written atomically.
#include "formats/initial_folder_file.h"

#include <algorithm>

#include "core/atomic_file.h"
#include "core/file_bytes.h"
#include "formats/text_codecs.h"

namespace qevra::formats {

std::filesystem::path InitialFolderPath(const std::filesystem::path& conf_dir) {
  return conf_dir / "dpath.hed";
}

std::optional<std::u16string> ReadInitialFolder(const std::filesystem::path& conf_dir) {
  const std::optional<std::string> bytes = core::ReadFileBytes(InitialFolderPath(conf_dir));
  if (!bytes) {
    return std::nullopt;
  }
  // A text the system encoding cannot decode gives nullopt, the same as a missing file.
  std::optional<std::u16string> text = DecodeText(*bytes, SystemDefaultEncoding());
  if (!text) {
    return std::nullopt;
  }
  // find gives npos when there is no line end, so min keeps the whole text; otherwise the text is
  // cut at the first "\n", e.g. u"/home/a\nx" keeps its 7 units. A "\r" before it stays.
  text->resize(std::min(text->size(), text->find(u'\n')));
  return text;
}

bool WriteInitialFolder(const std::filesystem::path& conf_dir, std::u16string_view folder) {
  const std::optional<std::string> bytes = EncodeText(folder, SystemDefaultEncoding());
  // The && skips the write when the folder cannot be encoded, so the file on disk is left as it
  // was.
  return bytes.has_value() &&
         core::WriteFileAtomically(InitialFolderPath(conf_dir), *bytes, core::Durability::kSync);
}

}  // namespace qevra::formats
