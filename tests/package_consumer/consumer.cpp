// Calls the installed library through its header: the record, an export,
// and a request for a key that has no package.
#include <qvapkg/qvapkg.h>

#include <cstdint>
#include <cstdio>

extern "C" int CheckFromC(void);

int main() {
  qvapkg_interface_* record = GetTessleInterface();
  if (record == nullptr || record->GetVersion() != QVAPKG_INTERFACE_VERSION) {
    std::fprintf(stderr, "the interface record is wrong\n");
    return 1;
  }
  std::uint8_t* data = nullptr;
  std::int32_t len = -1;
  char* mime = nullptr;
  std::int32_t mime_len = -1;
  std::int32_t status = -1;
  if (OpenUrl("no-such-package-key", "/", nullptr, &data, &len, &mime,
              &mime_len, &status) ||
      data != nullptr || status != -1) {
    std::fprintf(stderr, "a missing package answered\n");
    return 1;
  }
  FreeApkData(nullptr);
  if (CheckFromC() != 0) {
    std::fprintf(stderr, "the header does not serve a C host\n");
    return 1;
  }
  std::puts("consumer ok");
  return 0;
}
