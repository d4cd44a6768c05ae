# Script mode: writes OUTPUT, a C++ source holding every staged resource that
# RESOURCE_LIST names (the ids and files that cmake/BuiltinResources.cmake
# read from the manifest) as a byte array, with its id.
include("${RESOURCE_LIST}")
set(arrays "")
set(rows "")
list(LENGTH ids count)
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  list(GET ids ${i} id)
  list(GET files ${i} file)
  file(READ "${file}" hex HEX)
  if(hex STREQUAL "")
    string(APPEND rows "    {${id}, nullptr, 0},\n")
  else()
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(APPEND arrays "const std::uint8_t kResource${id}[] = {${bytes}};\n")
    string(APPEND rows "    {${id}, kResource${id}, sizeof kResource${id}},\n")
  endif()
endforeach()
file(WRITE "${OUTPUT}.tmp"
"// Generated from resources/manifest.txt by cmake/EmbedResources.cmake.
#include \"platform/posix/embedded_resources.h\"

namespace qvapkg::platform {
namespace {
${arrays}}  // namespace

const EmbeddedResource kEmbeddedResources[] = {
${rows}};
const std::size_t kEmbeddedResourceCount = ${count};

}  // namespace qvapkg::platform
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
