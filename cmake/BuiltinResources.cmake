# Compiles the files of resources/manifest.txt into a target's image.
set(QVAPKG_RESOURCE_DIR "${PROJECT_SOURCE_DIR}/resources")
set(QVAPKG_RESOURCE_MANIFEST "${QVAPKG_RESOURCE_DIR}/manifest.txt")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${QVAPKG_RESOURCE_MANIFEST}")

file(STRINGS "${QVAPKG_RESOURCE_MANIFEST}" _qvapkg_manifest_lines REGEX "^[0-9]+[ \t]")
set(QVAPKG_RESOURCE_FILES "")
foreach(_line IN LISTS _qvapkg_manifest_lines)
  string(REGEX REPLACE "^[0-9]+[ \t]+([^ \t]+).*$" "${QVAPKG_RESOURCE_DIR}/\\1" _file "${_line}")
  list(APPEND QVAPKG_RESOURCE_FILES "${_file}")
endforeach()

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
