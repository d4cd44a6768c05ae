// ParsePackage on arbitrary bytes: it must stay inside the buffer, and every
// entry it keeps must be a range of the package.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "package/package_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size > std::numeric_limits<std::uint32_t>::max()) return -1;
  qvapkg::FileStore store{{"/left-over", qvapkg::Bytes{1, 2, 3}}};
  qvapkg::ParsePackage(data, static_cast<std::uint32_t>(size), store);
  if (size < qvapkg::kPackageHeaderSize && !store.empty()) std::abort();
  for (const auto& [name, content] : store) {
    if (content.size() > size || name.size() > size) std::abort();
  }
  if (store.count("/left-over") != 0 && size < 40) std::abort();  // the smallest package naming it
  return 0;
}
