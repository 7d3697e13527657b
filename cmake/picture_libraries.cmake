# giflib, libwebp, libtiff and libdeflate as plain imported libraries: found the same way natively
# (Debian's -dev packages) and in the cross-built prefix (static, see scripts/deps-windows).
find_path(ONDRELLE_GIF_INCLUDE gif_lib.h REQUIRED)
find_library(ONDRELLE_GIF_LIBRARY NAMES gif REQUIRED)
find_path(ONDRELLE_WEBP_INCLUDE webp/decode.h REQUIRED)
find_library(ONDRELLE_WEBP_LIBRARY NAMES webp REQUIRED)
find_library(ONDRELLE_WEBPDEMUX_LIBRARY NAMES webpdemux REQUIRED)
find_path(ONDRELLE_TIFF_INCLUDE tiffio.h REQUIRED)
find_library(ONDRELLE_TIFF_LIBRARY NAMES tiff REQUIRED)
find_path(ONDRELLE_DEFLATE_INCLUDE libdeflate.h REQUIRED)
find_library(ONDRELLE_DEFLATE_LIBRARY NAMES deflate REQUIRED)

add_library(ondrelle_gif INTERFACE)
target_include_directories(ondrelle_gif INTERFACE ${ONDRELLE_GIF_INCLUDE})
target_link_libraries(ondrelle_gif INTERFACE ${ONDRELLE_GIF_LIBRARY})
add_library(ondrelle_webp INTERFACE)
target_include_directories(ondrelle_webp INTERFACE ${ONDRELLE_WEBP_INCLUDE})
# The demuxer (an animation's first frame) calls into the decoder: it comes first.
target_link_libraries(ondrelle_webp INTERFACE ${ONDRELLE_WEBPDEMUX_LIBRARY} ${ONDRELLE_WEBP_LIBRARY})
add_library(ondrelle_tiff INTERFACE)
target_include_directories(ondrelle_tiff INTERFACE ${ONDRELLE_TIFF_INCLUDE})
target_link_libraries(ondrelle_tiff INTERFACE ${ONDRELLE_TIFF_LIBRARY})
add_library(ondrelle_deflate INTERFACE)
target_include_directories(ondrelle_deflate INTERFACE ${ONDRELLE_DEFLATE_INCLUDE})
target_link_libraries(ondrelle_deflate INTERFACE ${ONDRELLE_DEFLATE_LIBRARY})
if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
  # The static libwebp and libtiff were built with threads (libwebp) and zlib and libjpeg
  # (libtiff, linked after it by the caller).
  find_package(Threads REQUIRED)
  target_link_libraries(ondrelle_webp INTERFACE Threads::Threads)
endif()
