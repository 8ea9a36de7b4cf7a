// core/key_stamp_file.h
//
// The installation's key stamp, kept in conf/tt.hed. The stamp is the only way to
// decrypt the files an installation made, so an existing key file is never replaced:
// only a key file that does not exist leads to a new stamp. Anything else of that name
// that is not a readable regular file (a folder, a FIFO, a device, a dangling symbolic
// link, a file without read permission) is "cannot read" and is left as it is. The new
// key file is published so that it cannot replace one that another copy of the program,
// started at the same moment, has just made; that copy's key is then read and used.
//
// A new key file is its owner's alone: 0600 whatever the umask, or on Windows an access
// list of its owner alone. An existing one is read as it is and never changed;
// KeyFileOpenToOthers says whether others can read it.
//
// No Qt. Called once, on the UI thread, while the menu builds itself (and by the command
// line).
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace qevra::core {

enum class KeyStampStatus {
  kRead,         // conf/tt.hed existed (or another copy of the program just made it) and was read
  kCreated,      // there was none: a new stamp was written to conf/tt.hed
  kConfMissing,  // the conf folder is not there (the program was started elsewhere)
  kCannotWrite,  // there was no key file and a new one could not be written
  kCannotRead,   // a key file exists but cannot be opened or read; it is left as it is
};

struct KeyStampLoad {
  KeyStampStatus status = KeyStampStatus::kRead;
  std::string stamp;  // the first line of the key file; set for kRead and kCreated only

  bool ok() const { return status == KeyStampStatus::kRead || status == KeyStampStatus::kCreated; }
};

// The key file inside `conf_dir`.
std::filesystem::path KeyStampPath(const std::filesystem::path& conf_dir);

// Reads the stamp from `conf_dir`/tt.hed, or, when nothing has that name, writes the
// stamp `now_key_stamp()` there (atomically, synced to the disk) and returns it; when a key
// file appears there meanwhile, returns that file's stamp as kRead. Never creates
// `conf_dir`, and never replaces or writes through anything that has the key file's name. The stamp
// is returned as read; whether it is well formed is for DeriveCipherParams to say.
KeyStampLoad LoadOrCreateKeyStamp(const std::filesystem::path& conf_dir,
                                  const std::function<std::string()>& now_key_stamp);

// Reads the stamp from `conf_dir`/tt.hed as LoadOrCreateKeyStamp does, and never writes:
// kConfMissing, kCannotRead (for nothing of that name too: `missing` says which) or kRead.
struct KeyStampRead {
  KeyStampLoad load;
  bool missing = false;  // nothing at all has the key file's name
};
KeyStampRead ReadKeyStamp(const std::filesystem::path& conf_dir);

// The words of a new key file's notice, in the windows and on the command line: that it
// was made, and (after its path) to keep a copy of it. UTF-8.
inline constexpr std::string_view kKeyMadeText = "鍵ファイルを作成しました。";
inline constexpr std::string_view kKeyCopyAdvice =
    "このパソコンで暗号化したファイルは、この鍵ファイルがないと復号化できません。\n"
    "鍵ファイルのコピーを安全な場所に保管してください。";

enum class KeyFileAccess {
  kOwnerOnly,     // no one but its owner (and the system's administrators) can read it
  kOpenToOthers,  // its group, other users or another account may read it
  kUnknown,       // its permissions could not be read
};

// Who besides its owner may read the existing key file `key_file` (key_stamp_file_posix.cc:
// the group and other read bits; key_stamp_file_windows.cc: the entries of its access
// list that let another account read it).
KeyFileAccess KeyFileOpenToOthers(const std::filesystem::path& key_file);

}  // namespace qevra::core
