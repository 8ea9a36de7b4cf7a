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

fs::path InstalledUserFolder(const fs::path& program_folder) {
  std::error_code ec;
  if (!fs::is_regular_file(program_folder / kInstalledMarker, ec)) {
    return {};
  }
  const fs::path app_data = AppData();
  if (app_data.empty() || !app_data.is_absolute()) {
    return {};
  }
  return app_data / L"Qevra";
}

bool MakeUserFolder(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder / L"conf", ec);
  return !ec && fs::is_directory(folder / L"conf", ec);
}

UserFolder EnterUserFolder(const fs::path& program_folder) {
  std::error_code ec;
  if (!fs::is_regular_file(program_folder / kInstalledMarker, ec)) {
    return UserFolder::kHere;
  }
  const fs::path folder = InstalledUserFolder(program_folder);
  if (folder.empty() || !MakeUserFolder(folder)) {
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
