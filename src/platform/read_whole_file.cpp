#include <new>

#include "platform/platform.h"

namespace qvapkg::platform {

// Built on the three file calls each platform gives, so it is written once.
bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& out) {
  out.clear();
  std::uint32_t size = 0;
  OpenFile* file = OpenFileForReading(path, size);
  if (file == nullptr) return false;
  bool read = false;
  try {
    out.resize(size);
    read = ReadFileAt(file, 0, out.data(), size);
  } catch (const std::bad_alloc&) {
  }
  CloseFile(file);
  if (!read) out = {};
  return read;
}

}  // namespace qvapkg::platform
