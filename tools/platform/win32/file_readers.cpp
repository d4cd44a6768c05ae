/*
 * Names the accounts, beyond the expected ones, that a file's access list allows to read it.
 * OtherReaders walks the list's allow entries, leaves out the owner, the system and the
 * administrators, and joins the remaining names into part of a sentence. True means only that the
 * list could be read; others stays empty when nobody else was found.
 */
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/file_readers.h"
#include "platform/win32/last_error.h"

namespace qvapkg::tool {
namespace {

struct LocalFreeDeleter {
  void operator()(void* memory) const { LocalFree(memory); }
};

bool IsWellKnown(PSID sid, WELL_KNOWN_SID_TYPE type) {
  BYTE buffer[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof buffer;
  return CreateWellKnownSid(type, nullptr, buffer, &size) && EqualSid(sid, buffer);
}

// DOMAIN\name where the account can be looked up, its S-1-... text otherwise.
std::string AccountName(PSID sid) {
  wchar_t name[256];
  wchar_t domain[256];
  DWORD name_size = 256;
  DWORD domain_size = 256;
  SID_NAME_USE use;
  std::wstring text;
  if (LookupAccountSidW(nullptr, sid, name, &name_size, domain, &domain_size, &use)) {
    text = domain_size > 0 ? std::wstring(domain) + L"\\" + name : std::wstring(name);
  } else {
    wchar_t* sid_text = nullptr;
    if (!ConvertSidToStringSidW(sid, &sid_text)) return "an unknown account";
    text = sid_text;
    LocalFree(sid_text);
  }
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  // The length of -1 makes size include the terminating null, which the string does not count as
  // its own.
  std::string out(size > 0 ? static_cast<std::size_t>(size - 1) : 0, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), size, nullptr, nullptr);
  return out;
}

}  // namespace

bool OtherReaders(const std::filesystem::path& file, std::string& others,
                  std::string& reason) {
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD result = GetNamedSecurityInfoW(
      file.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
      &owner, nullptr, &dacl, nullptr, &descriptor);
  if (result != ERROR_SUCCESS) {
    // GetNamedSecurityInfoW returns its error instead of setting the thread's last error, which is
    // where LastErrorText looks.
    SetLastError(result);
    reason = LastErrorText();
    return false;
  }
  // owner and dacl point into this descriptor, so it has to live until the function returns.
  const std::unique_ptr<void, LocalFreeDeleter> held(descriptor);
  others.clear();
  // A missing list differs from an empty one: the first admits everyone, the second nobody.
  if (dacl == nullptr) {
    others = "it has no access list: every account can reach it";
    return true;
  }
  constexpr ACCESS_MASK kRead = FILE_READ_DATA | GENERIC_READ | GENERIC_ALL | MAXIMUM_ALLOWED;
  std::vector<std::string> names;
  for (DWORD index = 0; index < dacl->AceCount; ++index) {
    void* entry = nullptr;
    if (!GetAce(dacl, index, &entry)) continue;
    const auto* header = static_cast<const ACE_HEADER*>(entry);
    // Entries only inherited by what the folder would hold do not apply here.
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE) != 0) {
      continue;
    }
    const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
    if ((allowed->Mask & kRead) == 0) continue;
    // The SID is stored in place, with SidStart as its first bytes.
    PSID sid = const_cast<DWORD*>(&allowed->SidStart);
    if ((owner != nullptr && EqualSid(sid, owner)) || IsWellKnown(sid, WinLocalSystemSid) ||
        IsWellKnown(sid, WinBuiltinAdministratorsSid) || IsWellKnown(sid, WinCreatorOwnerSid)) {
      continue;
    }
    const std::string name = AccountName(sid);
    // An account can have several entries but is named once.
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  for (const std::string& name : names) {
    // Two names A and B give "its access list lets A, B read it".
    others += (others.empty() ? "its access list lets " : ", ") + name;
  }
  if (!others.empty()) others += " read it";
  return true;
}

}  // namespace qvapkg::tool
