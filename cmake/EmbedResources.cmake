# Script mode: writes OUTPUT, a C++ source holding every file that MANIFEST
# lists (relative to RESOURCE_DIR) as a byte array, with its id.
file(STRINGS "${MANIFEST}" lines)
set(arrays "")
set(rows "")
set(count 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^[ \t]*(#.*)?$")
    continue()
  endif()
  if(NOT line MATCHES "^([0-9]+)[ \t]+([^ \t]+)[ \t]*$")
    message(FATAL_ERROR "${MANIFEST}: cannot read line '${line}'; expected '<id> <file>'")
  endif()
  set(id "${CMAKE_MATCH_1}")
  set(file "${RESOURCE_DIR}/${CMAKE_MATCH_2}")
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "${MANIFEST}: resource ${id} names ${file}, which does not exist")
  endif()
  file(READ "${file}" hex HEX)
  if(hex STREQUAL "")
    string(APPEND rows "    {${id}, nullptr, 0},\n")
  else()
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(APPEND arrays "const std::uint8_t kResource${id}[] = {${bytes}};\n")
    string(APPEND rows "    {${id}, kResource${id}, sizeof kResource${id}},\n")
  endif()
  math(EXPR count "${count} + 1")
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
