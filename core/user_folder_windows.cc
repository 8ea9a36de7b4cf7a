// core/user_folder_windows.cc
//
// The user folder of the installed copy on Windows: %APPDATA%\Qevra and its conf\ made
// on first start, the shipped data files copied there on every start.
#include <windows.h>

#include <string>
#include <system_error>

#include "core/atomic_file.h"
#include "core/user_folder.h"

namespace qevra::core {
namespace {

namespace fs = std::filesystem;

// The user's roaming application data folder, as the environment names it.
fs::path AppData() {
  std::wstring value(MAX_PATH, L'\0');
  DWORD length = GetEnvironmentVariableW(L"APPDATA", value.data(), MAX_PATH);
  if (length >= MAX_PATH) {
    value.resize(length);
    length = GetEnvironmentVariableW(L"APPDATA", value.data(), length);
  }
  if (length == 0 || length >= value.size()) {
    return {};
  }
  value.resize(length);
  return fs::path(value);
}

}  // namespace

UserFolder EnterUserFolder(const fs::path& program_folder) {
  std::error_code ec;
  if (!fs::is_regular_file(program_folder / kInstalledMarker, ec)) {
    return UserFolder::kHere;
  }
  const fs::path app_data = AppData();
  if (app_data.empty() || !app_data.is_absolute()) {
    return UserFolder::kFailed;
  }
  const fs::path folder = app_data / L"Qevra";
  fs::create_directories(folder / L"conf", ec);
  if (ec) {
    return UserFolder::kFailed;
  }
  // The shipped data, replacing older copies; a failed copy leaves the older one.
  for (const wchar_t* name : {L"favicon.ico", L"readme.txt", L"texteditor.txt"}) {
    static_cast<void>(CopyFileAtomically(program_folder / L"conf" / name, folder / L"conf" / name));
  }
  fs::current_path(folder, ec);
  return ec ? UserFolder::kFailed : UserFolder::kEntered;
}

}  // namespace qevra::core
