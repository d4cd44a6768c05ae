# Cross compiling for Windows with Debian's MinGW-w64 compilers, posix thread
# model.  Included by the per-target toolchain files, which set
# QVAPKG_MINGW_TRIPLET (and nothing else).
set(CMAKE_SYSTEM_NAME Windows)
string(REGEX REPLACE "-.*$" "" CMAKE_SYSTEM_PROCESSOR "${QVAPKG_MINGW_TRIPLET}")

set(CMAKE_C_COMPILER "${QVAPKG_MINGW_TRIPLET}-gcc-posix")
set(CMAKE_CXX_COMPILER "${QVAPKG_MINGW_TRIPLET}-g++-posix")
set(CMAKE_RC_COMPILER "${QVAPKG_MINGW_TRIPLET}-windres")

# The libraries built with this toolchain by scripts/build-windows-deps.sh,
# and the links there to Debian's Boost and CLI11 headers.
get_filename_component(_qvapkg_source_dir "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)
set(QVAPKG_WINDOWS_DEPS "${_qvapkg_source_dir}/build/windows-deps/${CMAKE_SYSTEM_PROCESSOR}")
set(CMAKE_FIND_ROOT_PATH "/usr/${QVAPKG_MINGW_TRIPLET}" "${QVAPKG_WINDOWS_DEPS}")
set(CMAKE_PREFIX_PATH "${QVAPKG_WINDOWS_DEPS}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config (brotli) reads only the target's files, never the host's.
set(ENV{PKG_CONFIG_LIBDIR} "${QVAPKG_WINDOWS_DEPS}/lib/pkgconfig:/usr/${QVAPKG_MINGW_TRIPLET}/lib/pkgconfig")

# Images that need nothing beside them: libgcc, libstdc++ and winpthread are
# linked in, so only system DLLs are imported.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -static")
