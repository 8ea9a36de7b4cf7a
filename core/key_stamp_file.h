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
// No Qt. Called once, on the UI thread, while the menu builds itself.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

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

}  // namespace qevra::core
