// tests/core/key_stamp_file_windows_test.cc
//
// A new key file's access list on Windows: protected from the folder's inherited entries,
// and giving the user alone any access. Wine reports every file's list as the user's and
// the system's entries, unprotected, so under Wine what can be checked is that no one
// else is given anything.
#include <windows.h>
// After windows.h:
#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include "core/key_stamp_file.h"
#include "tests/core/key_stamp_helpers.h"
#include "tests/support/temp_dir.h"

namespace qevra::core {
namespace {

using key_stamp_helpers::FixedNow;
using testing_support::TempDir;

// The user this test runs as.
std::string UserSid() {
  HANDLE token = nullptr;
  EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::string buffer(size, '\0');
  EXPECT_TRUE(GetTokenInformation(token, TokenUser, buffer.data(), size, &size));
  CloseHandle(token);
  LPSTR text = nullptr;
  EXPECT_TRUE(
      ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text));
  std::string sid = text != nullptr ? text : "";
  LocalFree(text);
  return sid;
}

TEST(KeyStampFileWindowsTest, ANewKeyFileHasAnAccessListOfItsOwnerAlone) {
  const TempDir dir;
  ASSERT_EQ(LoadOrCreateKeyStamp(dir, FixedNow).status, KeyStampStatus::kCreated);
  const std::filesystem::path key = KeyStampPath(dir);
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_EQ(GetNamedSecurityInfoW(key.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                  nullptr, &dacl, nullptr, &descriptor),
            static_cast<DWORD>(ERROR_SUCCESS));
  LPSTR sddl = nullptr;
  ASSERT_TRUE(ConvertSecurityDescriptorToStringSecurityDescriptorA(
      descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &sddl, nullptr));
  const std::string text = sddl;
  LocalFree(sddl);
  LocalFree(descriptor);
  const std::string user_entry = "(A;;FA;;;" + UserSid() + ")";
  if (text.starts_with("D:P")) {
    // Windows: protected, with one entry, full access for this user.
    EXPECT_EQ(text, "D:P" + user_entry);
  } else {
    // Wine: the user's entry, and the system's at most.
    EXPECT_TRUE(text == "D:" + user_entry || text == "D:(A;;FA;;;SY)" + user_entry) << text;
  }
  EXPECT_EQ(KeyFileOpenToOthers(key), KeyFileAccess::kOwnerOnly);
}

}  // namespace
}  // namespace qevra::core
