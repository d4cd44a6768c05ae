# 32-bit x86 Windows with Debian's MinGW-w64 (i686-w64-mingw32-g++-posix).
set(QVAPKG_MINGW_TRIPLET i686-w64-mingw32)
include("${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake")
