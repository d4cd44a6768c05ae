# `cmake --install` puts what a host needs under the prefix: the interface
# header, the shared library, the qvapkg tool (when built) with the app
# API's TypeScript declarations that new apps' tsconfig.json names, the docs
# (in share/doc/qvapkg, where `qvapkg --help` points) and a CMake package,
# so that a host project says
#   find_package(qvapkg CONFIG REQUIRED)
#   target_link_libraries(app PRIVATE qvapkg::qvapkg)
# The built-in runtime lives inside the library's own image, so nothing else
# is installed.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(QVAPKG_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/qvapkg")

target_include_directories(qvapkg PUBLIC
  "$<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>"
  "$<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>")

install(TARGETS qvapkg EXPORT qvapkgTargets
  RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}"
  LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}"
  ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}")
install(FILES "${PROJECT_SOURCE_DIR}/include/qvapkg/qvapkg.h"
  DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/qvapkg")

if(TARGET qvapkg_command)
  set_target_properties(qvapkg_command PROPERTIES EXPORT_NAME tool)
  install(TARGETS qvapkg_command EXPORT qvapkgTargets
    RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
  install(FILES "${PROJECT_SOURCE_DIR}/types/qvapkg.d.ts"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/qvapkg/types")
endif()

install(DIRECTORY "${PROJECT_SOURCE_DIR}/docs/" DESTINATION "${CMAKE_INSTALL_DOCDIR}")
install(FILES "${PROJECT_SOURCE_DIR}/README.md" DESTINATION "${CMAKE_INSTALL_DOCDIR}")

install(EXPORT qvapkgTargets NAMESPACE qvapkg::
  DESTINATION "${QVAPKG_INSTALL_CMAKEDIR}")
configure_package_config_file(
  "${CMAKE_CURRENT_LIST_DIR}/qvapkgConfig.cmake.in"
  "${PROJECT_BINARY_DIR}/qvapkgConfig.cmake"
  INSTALL_DESTINATION "${QVAPKG_INSTALL_CMAKEDIR}")
write_basic_package_version_file(
  "${PROJECT_BINARY_DIR}/qvapkgConfigVersion.cmake"
  COMPATIBILITY SameMajorVersion)
install(FILES
  "${PROJECT_BINARY_DIR}/qvapkgConfig.cmake"
  "${PROJECT_BINARY_DIR}/qvapkgConfigVersion.cmake"
  DESTINATION "${QVAPKG_INSTALL_CMAKEDIR}")
