// core/atomic_file_windows.cc
//
// No permission bits and no owner to compare: a stale temporary is any file of the
// temporary pattern, not a folder or a link, unchanged for kStaleTemporaryAge. A name is
// published with a rename that never replaces (MoveFileEx without the replace flag), which
// works on FAT32 and exFAT drives too, where there are no hard links.
#include <windows.h>
// After windows.h:
#include <sddl.h>

#include <string>

#include "core/atomic_file.h"
#include "core/atomic_file_platform.h"

namespace qevra::core::atomic_file_internal {
namespace {

namespace fs = std::filesystem;

HANDLE AsHandle(std::intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);
}

std::uint64_t Ticks(const FILETIME& time) {  // 100 ns since 1601
  return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

DWORD MoveFlags(Durability durability) {
  return durability == Durability::kSync ? MOVEFILE_WRITE_THROUGH : 0;
}

// A security descriptor whose access list is protected from the folder's inherited
// entries and gives the user this program runs as full access, and no one else any. The
// move to the target's name keeps it.
struct OwnerOnlyDescriptor {
  PSECURITY_DESCRIPTOR descriptor = nullptr;

  OwnerOnlyDescriptor() = default;
  OwnerOnlyDescriptor(const OwnerOnlyDescriptor&) = delete;
  OwnerOnlyDescriptor& operator=(const OwnerOnlyDescriptor&) = delete;
  ~OwnerOnlyDescriptor() {
    if (descriptor != nullptr) {
      LocalFree(descriptor);
    }
  }

  bool Make() {
    const std::wstring sid = CurrentUserSidText();
    if (sid.empty()) {
      return false;
    }
    const std::wstring sddl = L"D:P(A;;FA;;;" + sid + L")";
    return ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                                &descriptor, nullptr) != FALSE;
  }
};

}  // namespace

std::wstring CurrentUserSidText() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
    return {};
  }
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::wstring text;
  if (size > 0) {
    std::string buffer(size, '\0');
    LPWSTR sid_text = nullptr;
    if (GetTokenInformation(token, TokenUser, buffer.data(), size, &size) &&
        ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &sid_text)) {
      text = sid_text;
      LocalFree(sid_text);
    }
  }
  CloseHandle(token);
  return text;
}

unsigned ModeFrom(const fs::path& /*permissions_from*/) {
  return kPlainMode;
}

void RemoveStaleTemporaries(const fs::path& folder) {
  if (!SweepIsDue(folder)) {
    return;
  }
  WIN32_FIND_DATAW entry{};
  const HANDLE find = FindFirstFileW((folder / L".qevra-*.tmp").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) {
    return;
  }
  FILETIME now_time{};
  GetSystemTimeAsFileTime(&now_time);
  const auto age = std::chrono::duration_cast<std::chrono::seconds>(kStaleTemporaryAge).count();
  const std::uint64_t cutoff = Ticks(now_time) - static_cast<std::uint64_t>(age) * 10'000'000;
  do {
    const std::u8string name = fs::path(entry.cFileName).u8string();
    const bool plain_file =
        (entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
    if (plain_file && IsTemporaryName({reinterpret_cast<const char*>(name.data()), name.size()}) &&
        Ticks(entry.ftLastWriteTime) < cutoff) {
      DeleteFileW((folder / entry.cFileName).c_str());
    }
  } while (FindNextFileW(find, &entry));
  FindClose(find);
}

PendingFile::~PendingFile() {
  if (handle_ != -1) {
    CloseHandle(AsHandle(handle_));
  }
  if (!committed_ && !path_.empty()) {
    DeleteFileW(path_.c_str());
  }
}

bool PendingFile::Open(const fs::path& target, unsigned /*mode*/, Access access) {
  RemoveStaleTemporaries(FolderOf(target));
  OwnerOnlyDescriptor owner_only;
  SECURITY_ATTRIBUTES attributes{.nLength = sizeof(SECURITY_ATTRIBUTES),
                                 .lpSecurityDescriptor = nullptr,
                                 .bInheritHandle = FALSE};
  if (access == Access::kOwnerOnly) {
    if (!owner_only.Make()) {
      return false;
    }
    attributes.lpSecurityDescriptor = owner_only.descriptor;
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path candidate = TemporaryName(target);
    // Shared for reading and deleting only: nobody writes into it meanwhile.
    const HANDLE file =
        CreateFileW(candidate.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                    &attributes, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      handle_ = reinterpret_cast<std::intptr_t>(file);
      path_ = candidate;
      return true;
    }
    if (GetLastError() != ERROR_FILE_EXISTS) {
      return false;
    }
  }
  return false;
}

bool PendingFile::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    if (!SeamAllows(bytes.size())) {
      return false;
    }
    const DWORD want =
        bytes.size() > (1u << 30) ? DWORD{1u << 30} : static_cast<DWORD>(bytes.size());
    DWORD wrote = 0;
    if (!WriteFile(AsHandle(handle_), bytes.data(), want, &wrote, nullptr) || wrote == 0) {
      return false;
    }
    bytes.remove_prefix(wrote);
  }
  return true;
}

bool PendingFile::Replace(const fs::path& target, Durability durability) {
  if (!Close(durability) || !MoveFileExW(path_.c_str(), target.c_str(),
                                         MOVEFILE_REPLACE_EXISTING | MoveFlags(durability))) {
    return false;
  }
  committed_ = true;
  return true;
}

CreateResult PendingFile::Publish(const fs::path& target, Durability durability) {
  if (!Close(durability)) {
    return CreateResult::kFailed;
  }
  if (!MoveFileExW(path_.c_str(), target.c_str(), MoveFlags(durability))) {
    const DWORD error = GetLastError();
    // A folder of that name gives "access denied": something has the name all the same.
    const DWORD attributes = GetFileAttributesW(target.c_str());
    return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ||
                   attributes != INVALID_FILE_ATTRIBUTES
               ? CreateResult::kExists
               : CreateResult::kFailed;
  }
  committed_ = true;
  return CreateResult::kCreated;
}

bool PendingFile::Close(Durability durability) {
  const HANDLE file = AsHandle(handle_);
  handle_ = -1;
  const bool flushed = durability != Durability::kSync || FlushFileBuffers(file);
  return CloseHandle(file) && flushed;
}

}  // namespace qevra::core::atomic_file_internal

namespace qevra::core {

// MoveFileEx without its replace flag is the one way here: there is nothing to choose.
void SetNoReplaceRenameErrorForTesting(int) {}

}  // namespace qevra::core
