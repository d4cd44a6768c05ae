// The built-in resources compiled into the image, generated at build time
// from resources/manifest.txt.
#ifndef QVAPKG_PLATFORM_POSIX_EMBEDDED_RESOURCES_H_
#define QVAPKG_PLATFORM_POSIX_EMBEDDED_RESOURCES_H_

#include <cstddef>
#include <cstdint>

namespace qvapkg::platform {

struct EmbeddedResource {
  std::uint16_t id;
  const std::uint8_t* data;
  std::size_t size;
};

extern const EmbeddedResource kEmbeddedResources[];
extern const std::size_t kEmbeddedResourceCount;

}  // namespace qvapkg::platform

#endif  // QVAPKG_PLATFORM_POSIX_EMBEDDED_RESOURCES_H_
