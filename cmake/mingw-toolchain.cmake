# Cross-compiling for 64-bit Windows with the mingw-w64 posix-thread compilers.
# ONDRELLE_DEPS names the prefix holding the cross-built libjpeg and libpng, and
# ONDRELLE_DEFLATE_DEPS the one holding libdeflate, ONDRELLE_LCMS_DEPS the one holding lcms2,
# ONDRELLE_HEIF_DEPS libheif with its decoders and ONDRELLE_JXL_DEPS libjxl with highway and
# brotli (scripts/deps-windows makes them all).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
if(NOT ONDRELLE_DEPS AND DEFINED ENV{ONDRELLE_DEPS})
  set(ONDRELLE_DEPS $ENV{ONDRELLE_DEPS})
endif()
if(NOT ONDRELLE_DEFLATE_DEPS AND DEFINED ENV{ONDRELLE_DEFLATE_DEPS})
  set(ONDRELLE_DEFLATE_DEPS $ENV{ONDRELLE_DEFLATE_DEPS})
endif()
foreach(v ONDRELLE_LCMS_DEPS ONDRELLE_HEIF_DEPS ONDRELLE_JXL_DEPS)
  if(NOT ${v} AND DEFINED ENV{${v}})
    set(${v} $ENV{${v}})
  endif()
endforeach()
set(CMAKE_FIND_ROOT_PATH ${ONDRELLE_DEPS} ${ONDRELLE_DEFLATE_DEPS} ${ONDRELLE_LCMS_DEPS} ${ONDRELLE_HEIF_DEPS}
    ${ONDRELLE_JXL_DEPS} /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/wine)
