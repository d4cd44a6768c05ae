# Compiles the files of resources/manifest.txt into a target's image.
# The favicon: by default resources/favicon.svg written into the pages as a
# data: URL, so that no host has to answer anything for it and no page asks
# the network; a host that serves an icon of its own sets its URL.
set(QVAPKG_FAVICON_URL "" CACHE STRING
    "Icon that every generated page links as its favicon (empty: the built-in icon as a data: URL)")
# Build folders configured before the data: URL became the default hold the
# old default in their cache; that path is answered by `qvapkg serve` only.
if(QVAPKG_FAVICON_URL STREQUAL "/.qvapkg/favicon.svg")
  message(STATUS "QVAPKG_FAVICON_URL: the cached /.qvapkg/favicon.svg was the old default; using the built-in icon")
  set(QVAPKG_FAVICON_URL "" CACHE STRING
      "Icon that every generated page links as its favicon (empty: the built-in icon as a data: URL)" FORCE)
endif()
if(QVAPKG_FAVICON_URL STREQUAL "")
  set(_qvapkg_favicon "${PROJECT_SOURCE_DIR}/resources/favicon.svg")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_qvapkg_favicon}")
  file(READ "${_qvapkg_favicon}" _qvapkg_favicon_text)
  string(STRIP "${_qvapkg_favicon_text}" _qvapkg_favicon_text)
  # Percent-encoded: "%" first, then what would end the attribute or the
  # URL ("\"", "#"), what an HTML reader treats as markup, and spaces.
  foreach(_pair "%;%25" "\";%22" "#;%23" "<;%3C" ">;%3E" " ;%20" "\n;%0A")
    list(GET _pair 0 _from)
    list(GET _pair 1 _to)
    string(REPLACE "${_from}" "${_to}" _qvapkg_favicon_text "${_qvapkg_favicon_text}")
  endforeach()
  set(QVAPKG_FAVICON_URL "data:image/svg+xml,${_qvapkg_favicon_text}")
endif()

set(QVAPKG_RESOURCE_SOURCE_DIR "${PROJECT_SOURCE_DIR}/resources")
set(QVAPKG_RESOURCE_MANIFEST "${QVAPKG_RESOURCE_SOURCE_DIR}/manifest.txt")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${QVAPKG_RESOURCE_MANIFEST}")

# The files as the image holds them: copies of resources/, except that the
# HTML templates get @QVAPKG_FAVICON_URL@ replaced by the setting.  Both
# builds embed from here, so the favicon is named in one place.
set(QVAPKG_RESOURCE_DIR "${PROJECT_BINARY_DIR}/resources")
configure_file("${QVAPKG_RESOURCE_MANIFEST}" "${QVAPKG_RESOURCE_DIR}/manifest.txt" COPYONLY)

# The runtime scripts are assembled from their parts in resources/runtime/
# straight into the staging folder; a change to any part configures again.
include("${CMAKE_CURRENT_LIST_DIR}/AssembleRuntime.cmake")
qvapkg_assemble_runtime("${QVAPKG_RESOURCE_DIR}" _qvapkg_runtime_files _qvapkg_runtime_inputs)
qvapkg_read_runtime_parts(_qvapkg_runtime)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_qvapkg_runtime_inputs})

# The manifest, read once here into three lists of the same length: the ids,
# the files below resources/, and whether a virtual path ("/" + the file)
# serves the resource.  Everything else (the staged copies, the embedded
# arrays or resource script, the library's table of served paths) is
# generated from these lists.
file(STRINGS "${QVAPKG_RESOURCE_MANIFEST}" _qvapkg_manifest_lines)
set(QVAPKG_RESOURCE_IDS "")
set(QVAPKG_RESOURCE_NAMES "")
set(QVAPKG_RESOURCE_SERVED "")
foreach(_line IN LISTS _qvapkg_manifest_lines)
  if(_line MATCHES "^[ \t]*(#.*)?$")
    continue()
  endif()
  if(NOT _line MATCHES "^([0-9]+)[ \t]+([^ \t]+)([ \t]+unserved)?[ \t]*$")
    message(FATAL_ERROR "${QVAPKG_RESOURCE_MANIFEST}: cannot read line '${_line}'; expected '<id> <file>' or '<id> <file> unserved'")
  endif()
  set(_id "${CMAKE_MATCH_1}")
  set(_name "${CMAKE_MATCH_2}")
  if(_id IN_LIST QVAPKG_RESOURCE_IDS)
    message(FATAL_ERROR "${QVAPKG_RESOURCE_MANIFEST}: resource ${_id} is listed twice")
  endif()
  if(NOT EXISTS "${QVAPKG_RESOURCE_SOURCE_DIR}/${_name}" AND NOT _name IN_LIST _qvapkg_runtime_SCRIPTS)
    message(FATAL_ERROR "${QVAPKG_RESOURCE_MANIFEST}: resource ${_id} names ${QVAPKG_RESOURCE_SOURCE_DIR}/${_name}, which does not exist and resources/runtime/parts.txt does not assemble")
  endif()
  list(APPEND QVAPKG_RESOURCE_IDS "${_id}")
  list(APPEND QVAPKG_RESOURCE_NAMES "${_name}")
  if(CMAKE_MATCH_3)
    list(APPEND QVAPKG_RESOURCE_SERVED OFF)
  else()
    list(APPEND QVAPKG_RESOURCE_SERVED ON)
  endif()
endforeach()

set(QVAPKG_RESOURCE_FILES "")
set(_qvapkg_table_rows "")
set(_qvapkg_embed_list "")
list(LENGTH QVAPKG_RESOURCE_IDS _qvapkg_count)
math(EXPR _qvapkg_last "${_qvapkg_count} - 1")
foreach(_i RANGE ${_qvapkg_last})
  list(GET QVAPKG_RESOURCE_IDS ${_i} _id)
  list(GET QVAPKG_RESOURCE_NAMES ${_i} _name)
  list(GET QVAPKG_RESOURCE_SERVED ${_i} _served)
  set(_source "${QVAPKG_RESOURCE_SOURCE_DIR}/${_name}")
  set(_staged "${QVAPKG_RESOURCE_DIR}/${_name}")
  if(_name IN_LIST _qvapkg_runtime_SCRIPTS)
    # Assembled above.
  elseif(_name MATCHES "^template/[^/]*\\.html$")
    configure_file("${_source}" "${_staged}" @ONLY)
  else()
    configure_file("${_source}" "${_staged}" COPYONLY)
  endif()
  list(APPEND QVAPKG_RESOURCE_FILES "${_staged}")
  string(APPEND _qvapkg_embed_list "list(APPEND ids ${_id})\nlist(APPEND files \"${_staged}\")\n")
  if(_served)
    string(APPEND _qvapkg_table_rows "    {\"/${_name}\", ${_id}},\n")
  endif()
endforeach()

# The library's table of served paths, in manifest order (the fill order).
set(QVAPKG_GENERATED_INCLUDE_DIR "${PROJECT_BINARY_DIR}/generated")
file(CONFIGURE OUTPUT "${QVAPKG_GENERATED_INCLUDE_DIR}/rules/builtin_resource_table.inc"
  CONTENT "// Generated from resources/manifest.txt by cmake/BuiltinResources.cmake.\n${_qvapkg_table_rows}" @ONLY)
# The ids and staged files for the build-time embedding script.
set(QVAPKG_RESOURCE_LIST "${QVAPKG_RESOURCE_DIR}/resource_list.cmake")
file(CONFIGURE OUTPUT "${QVAPKG_RESOURCE_LIST}"
  CONTENT "# Generated from resources/manifest.txt by cmake/BuiltinResources.cmake.\n${_qvapkg_embed_list}" @ONLY)

if(WIN32)
  # Windows: a resource script of "<id> BIN <file>" lines, compiled by the
  # toolchain's resource compiler into one object library.  Every image that
  # looks its resources up (the DLL through its own handle, the test programs
  # through the null handle that names them) links it.
  enable_language(RC)
  set(_qvapkg_rc_lines "// Generated from resources/manifest.txt by cmake/BuiltinResources.cmake.\n")
  foreach(_i RANGE ${_qvapkg_last})
    list(GET QVAPKG_RESOURCE_IDS ${_i} _id)
    list(GET QVAPKG_RESOURCE_FILES ${_i} _file)
    string(APPEND _qvapkg_rc_lines "${_id} BIN \"${_file}\"\n")
  endforeach()
  set(QVAPKG_RESOURCE_SCRIPT "${PROJECT_BINARY_DIR}/resources/builtin_resources.rc")
  file(CONFIGURE OUTPUT "${QVAPKG_RESOURCE_SCRIPT}" CONTENT "${_qvapkg_rc_lines}" @ONLY)
  # The compiler does not report the files a script includes.
  set_source_files_properties("${QVAPKG_RESOURCE_SCRIPT}" PROPERTIES
    OBJECT_DEPENDS "${QVAPKG_RESOURCE_FILES}")
  add_library(qvapkg_resources OBJECT "${QVAPKG_RESOURCE_SCRIPT}")

  function(qvapkg_embed_resources target)
    target_link_libraries(${target} PRIVATE qvapkg_resources)
  endfunction()
  return()
endif()

# POSIX: the files become byte arrays in a generated source of the target.
function(qvapkg_embed_resources target)
  set(output "${CMAKE_CURRENT_BINARY_DIR}/embedded_resources.cpp")
  add_custom_command(
    OUTPUT "${output}"
    COMMAND "${CMAKE_COMMAND}" -DRESOURCE_LIST=${QVAPKG_RESOURCE_LIST}
            -DOUTPUT=${output}
            -P "${PROJECT_SOURCE_DIR}/cmake/EmbedResources.cmake"
    DEPENDS "${QVAPKG_RESOURCE_LIST}" ${QVAPKG_RESOURCE_FILES}
            "${PROJECT_SOURCE_DIR}/cmake/EmbedResources.cmake"
    COMMENT "Embedding the built-in resources"
    VERBATIM)
  target_sources(${target} PRIVATE "${output}")
endfunction()
