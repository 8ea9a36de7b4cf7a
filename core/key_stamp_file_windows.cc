// core/key_stamp_file_windows.cc
//
// Whether others can read the key file: an entry of its access list that lets an account
// read it other than the user, the file's owner, the system and the administrators.
#include <windows.h>
// After windows.h:
#include <aclapi.h>
#include <sddl.h>

#include <string>

#include "core/atomic_file_platform.h"
#include "core/key_stamp_file.h"

namespace qevra::core {
namespace {

constexpr ACCESS_MASK kReadRights = FILE_READ_DATA | GENERIC_READ | GENERIC_ALL;

// The accounts whose reading is no one else's: the user, the owner, the system, the
// administrators and the "owner rights" entry.
bool IsOwnSide(PSID sid, PSID owner, PSID user) {
  return (owner != nullptr && EqualSid(sid, owner)) || (user != nullptr && EqualSid(sid, user)) ||
         IsWellKnownSid(sid, WinLocalSystemSid) ||
         IsWellKnownSid(sid, WinBuiltinAdministratorsSid) ||
         IsWellKnownSid(sid, WinCreatorOwnerRightsSid);
}

}  // namespace

KeyFileAccess KeyFileOpenToOthers(const std::filesystem::path& key_file) {
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(key_file.c_str(), SE_FILE_OBJECT,
                            OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr,
                            &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
    return KeyFileAccess::kUnknown;
  }
  PSID user = nullptr;
  const std::wstring user_text = atomic_file_internal::CurrentUserSidText();
  if (!user_text.empty()) {
    ConvertStringSidToSidW(user_text.c_str(), &user);
  }
  KeyFileAccess access = KeyFileAccess::kOwnerOnly;
  if (dacl == nullptr) {
    access = KeyFileAccess::kOpenToOthers;  // no access list: everyone may do anything
  } else {
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
      void* entry = nullptr;
      if (!GetAce(dacl, i, &entry)) {
        continue;
      }
      const auto* header = static_cast<const ACE_HEADER*>(entry);
      if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) {
        continue;
      }
      auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
      PSID sid = &allowed->SidStart;
      if ((allowed->Mask & kReadRights) != 0 && !IsOwnSide(sid, owner, user)) {
        access = KeyFileAccess::kOpenToOthers;
        break;
      }
    }
  }
  if (user != nullptr) {
    LocalFree(user);
  }
  LocalFree(descriptor);
  return access;
}

}  // namespace qevra::core
