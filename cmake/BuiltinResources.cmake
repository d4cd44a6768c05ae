# Compiles the files of resources/manifest.txt into a target's image.
# The default is a path that qvapkg serve answers itself, so that a served app
# asks nothing of the network; a host that serves the icon elsewhere sets it.
set(QVAPKG_FAVICON_URL "/.qvapkg/favicon.svg" CACHE STRING
    "Icon that every generated page links as its favicon")

set(QVAPKG_RESOURCE_SOURCE_DIR "${PROJECT_SOURCE_DIR}/resources")
set(QVAPKG_RESOURCE_MANIFEST "${QVAPKG_RESOURCE_SOURCE_DIR}/manifest.txt")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${QVAPKG_RESOURCE_MANIFEST}")

# The files as the image holds them: copies of resources/, except that the
# HTML templates get @QVAPKG_FAVICON_URL@ replaced by the setting.  Both
# builds embed from here, so the favicon is named in one place.
set(QVAPKG_RESOURCE_DIR "${PROJECT_BINARY_DIR}/resources")
configure_file("${QVAPKG_RESOURCE_MANIFEST}" "${QVAPKG_RESOURCE_DIR}/manifest.txt" COPYONLY)

file(STRINGS "${QVAPKG_RESOURCE_MANIFEST}" _qvapkg_manifest_lines REGEX "^[0-9]+[ \t]")
set(QVAPKG_RESOURCE_FILES "")
foreach(_line IN LISTS _qvapkg_manifest_lines)
  string(REGEX REPLACE "^[0-9]+[ \t]+([^ \t]+).*$" "\\1" _name "${_line}")
  set(_source "${QVAPKG_RESOURCE_SOURCE_DIR}/${_name}")
  set(_staged "${QVAPKG_RESOURCE_DIR}/${_name}")
  if(_name MATCHES "^template/[^/]*\\.html$")
    configure_file("${_source}" "${_staged}" @ONLY)
  else()
    configure_file("${_source}" "${_staged}" COPYONLY)
  endif()
  list(APPEND QVAPKG_RESOURCE_FILES "${_staged}")
endforeach()

if(WIN32)
  # Windows: a resource script of "<id> BIN <file>" lines, compiled by the
  # toolchain's resource compiler into one object library.  Every image that
  # looks its resources up (the DLL through its own handle, the test programs
  # through the null handle that names them) links it.
  enable_language(RC)
  set(_qvapkg_rc_lines "// Generated from resources/manifest.txt by cmake/BuiltinResources.cmake.\n")
  foreach(_line IN LISTS _qvapkg_manifest_lines)
    if(NOT _line MATCHES "^([0-9]+)[ \t]+([^ \t]+)[ \t]*$")
      message(FATAL_ERROR "${QVAPKG_RESOURCE_MANIFEST}: cannot read line '${_line}'; expected '<id> <file>'")
    endif()
    set(_file "${QVAPKG_RESOURCE_DIR}/${CMAKE_MATCH_2}")
    if(NOT EXISTS "${_file}")
      message(FATAL_ERROR "${QVAPKG_RESOURCE_MANIFEST}: resource ${CMAKE_MATCH_1} names ${_file}, which does not exist")
    endif()
    string(APPEND _qvapkg_rc_lines "${CMAKE_MATCH_1} BIN \"${_file}\"\n")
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
    COMMAND "${CMAKE_COMMAND}" -DMANIFEST=${QVAPKG_RESOURCE_MANIFEST}
            -DRESOURCE_DIR=${QVAPKG_RESOURCE_DIR} -DOUTPUT=${output}
            -P "${PROJECT_SOURCE_DIR}/cmake/EmbedResources.cmake"
    DEPENDS "${QVAPKG_RESOURCE_MANIFEST}" ${QVAPKG_RESOURCE_FILES}
            "${PROJECT_SOURCE_DIR}/cmake/EmbedResources.cmake"
    COMMENT "Embedding the built-in resources"
    VERBATIM)
  target_sources(${target} PRIVATE "${output}")
endfunction()
