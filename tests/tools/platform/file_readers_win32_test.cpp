// Who besides its owner may read a file on Windows, by the file's access
// list: what sign asks of a private key.
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/file_readers.h"

namespace qvapkg::tool {
namespace {

namespace fs = std::filesystem;

// A new file whose security descriptor is the SDDL text; false when the
// system cannot make one.
bool MakeFile(const fs::path& path, const wchar_t* sddl) {
  SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(
          sddl, SDDL_REVISION_1, &attributes.lpSecurityDescriptor, nullptr)) {
    return false;
  }
  const HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, 0, &attributes, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  LocalFree(attributes.lpSecurityDescriptor);
  if (handle == INVALID_HANDLE_VALUE) return false;
  CloseHandle(handle);
  return true;
}

// The access list the system keeps for the file, as SDDL text.
std::wstring KeptAccessList(const fs::path& path) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                            nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
    return {};
  }
  wchar_t* text = nullptr;
  std::wstring kept;
  if (ConvertSecurityDescriptorToStringSecurityDescriptorW(
          descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr)) {
    kept = text;
    LocalFree(text);
  }
  LocalFree(descriptor);
  return kept;
}

TEST(FileReadersWin32Test, NamesEveryReaderButTheOwnerSystemAndAdministrators) {
  const fs::path folder = fs::temp_directory_path() /
                          ("qvapkg-file-readers-" + std::to_string(GetCurrentProcessId()) + "-" +
                           std::to_string(GetTickCount64()));
  ASSERT_TRUE(fs::create_directory(folder));
  struct Case {
    const wchar_t* sddl;
    const char* others;  // a part of what OtherReaders says; "" for nothing
    // What the kept access list holds when the system kept this one: Wine
    // keeps only what Unix permission bits can hold (the owner, everyone).
    const wchar_t* kept = nullptr;
  };
  const Case cases[] = {
      {L"D:P(A;;FA;;;OW)", ""},
      {L"D:P(A;;FA;;;OW)(A;;FA;;;SY)(A;;FA;;;BA)", ""},
      {L"D:P(A;;FA;;;OW)(A;OICIIO;FR;;;WD)", ""},  // inherited by children only
      {L"D:P(A;;FA;;;OW)(A;;FR;;;WD)", "read it"},
      {L"D:P(A;;FA;;;OW)(A;;GR;;;BU)", "read it", L"BU)"},
      {L"D:P(A;;FA;;;OW)(A;;FW;;;WD)", ""},  // may write, not read
      {L"D:NO_ACCESS_CONTROL", "no access list", L"D:NO_ACCESS_CONTROL"},
  };
  int number = 0;
  for (const Case& test : cases) {
    const fs::path file = folder / ("key-" + std::to_string(++number) + ".pem");
    if (!MakeFile(file, test.sddl)) {
      ADD_FAILURE() << "cannot make a file with the descriptor " << number;
      continue;
    }
    if (test.kept != nullptr && KeptAccessList(file).find(test.kept) == std::wstring::npos) {
      std::printf("descriptor %d: not kept by this system, not checked\n", number);
      continue;
    }
    std::string others;
    std::string reason;
    ASSERT_TRUE(OtherReaders(file, others, reason)) << reason;
    if (std::string(test.others).empty()) {
      EXPECT_EQ(others, "") << "descriptor " << number;
    } else {
      EXPECT_NE(others.find(test.others), std::string::npos)
          << "descriptor " << number << ": " << others;
    }
  }
  std::error_code ec;
  fs::remove_all(folder, ec);
}

}  // namespace
}  // namespace qvapkg::tool
