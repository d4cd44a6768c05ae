# QVAPKG_STATIC_DEPENDENCIES: a build that runs on machines without the
# build's libraries (the npm packages).  OpenSSL, zlib and brotli are taken
# from their static archives.  Debian has no static jsoncpp: its shared
# library is shipped beside ours.  The C++ runtime stays shared on Linux,
# where every Debian has it (and jsoncpp's copy needs it anyway); the
# Windows toolchain files link it in.  Included before the find_package
# calls it affects.
option(QVAPKG_STATIC_DEPENDENCIES "Link OpenSSL, zlib and brotli statically" OFF)
if(QVAPKG_STATIC_DEPENDENCIES)
  set(OPENSSL_USE_STATIC_LIBS ON)
  set(ZLIB_USE_STATIC_LIBS ON)
  # pkg-config's libraries (brotli) are looked up by find_library.
  set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
endif()
