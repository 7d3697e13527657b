# Shared settings of the project's scripts; sourced, not run.
: "${ONDRELLE_CACHE:=${XDG_CACHE_HOME:-$HOME/.cache}/ondrelle}"
export ONDRELLE_CACHE
: "${WINEPREFIX:=$ONDRELLE_CACHE/wine}"; export WINEPREFIX
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
ONDRELLE_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export ONDRELLE_ROOT
# Versions of the picture coders; the native -dev packages carry the same upstream versions.
JPEG_SRC_VERSION="1:2.1.5-2"
PNG_SRC_VERSION="1.6.39-2+deb12u5"
GIF_SRC_VERSION="5.2.1-2.5+deb12u1"
WEBP_SRC_VERSION="1.2.4-0.2+deb12u1"
# The newest Debian revisions first; an older one of the same upstream version serves when
# a mirror no longer carries the newest (the orig tarball, hence the code, is the same).
TIFF_SRC_VERSIONS="4.5.0-6+deb12u5 4.5.0-6+deb12u4"
JPEG_ORIG_SHA256=254f3642b04e309fee775123133c6464181addc150499561020312ec61c1bf7c
PNG_ORIG_SHA256=a00e9d2f2f664186e4202db9299397f851aea71b36a35e74910b8820e380d441
GIF_ORIG_SHA256=31da5562f44c5f15d63340a09a4fd62b48c45620cd302f77a6d9acf0077879bd
WEBP_ORIG_SHA256=7bf5a8a28cc69bcfa8cb214f2c3095703c6b73ac5fba4d5480c205331d9494df
TIFF_ORIG_SHA256=638f43d7dea33948d5dee7f39572fc0194d9cc3c74195de9dd26a4388a1f880a
# libdeflate (the PNG reader's inflater) lives in a prefix of its own, so that adding it
# left the prefix of the other coders as it was.
DEFLATE_SRC_VERSION="1.14-1"
DEFLATE_ORIG_SHA256=89e7df898c37c3427b0f39aadcf733731321a278771d20fc553f92da8d4808ac
# HEIC and AVIF: libheif with libde265 (HEVC) and dav1d (AV1). JPEG XL: libjxl with highway
# and brotli, and the lcms2 below for its colour management. Each set in a prefix of its own.
# Newest Debian revisions first, as for TIFF.
DE265_SRC_VERSIONS="1.0.11-1+deb12u4 1.0.11-1+deb12u2"
HEIF_SRC_VERSIONS="1.15.1-1+deb12u3 1.15.1-1+deb12u1"
DAV1D_SRC_VERSIONS="1.0.0-2+deb12u1"
JXL_SRC_VERSIONS="0.7.0-10+deb12u1"
HWY_SRC_VERSIONS="1.0.3-3+deb12u1"
BROTLI_SRC_VERSIONS="1.0.9-2+deb12u1 1.0.9-2"
DE265_ORIG_SHA256=2f8f12cabbdb15e53532b7c1eb964d4e15d444db1be802505e6ac97a25035bab
HEIF_ORIG_SHA256=28d5a376fe7954d2d03453f983aaa0b7486f475c27c7806bda31df9102325556
DAV1D_ORIG_SHA256=51737db7e4897e599684f873a4725176dd3c779e639411d7c4fce134bb5ebb82
JXL_ORIG_SHA256=3114bba1fabb36f6f4adc2632717209aa6f84077bc4e93b420e0d63fa0455c5e
HWY_ORIG_SHA256=566fc77315878473d9a6bd815f7de78c73734acdcb745c3dde8579560ac5440e
BROTLI_ORIG_SHA256=f9e8d81d0405ba66d181529af42a3354f838c939095ff99930da6aa9cdf6fe46
# lcms2 (colour profiles), in a prefix of its own too. Built without its fast-float
# plugin, which is under another licence than the library.
LCMS_SRC_VERSION="2.14-2+deb12u1"
LCMS_ORIG_SHA256=28474ea6f6591c4d4cee972123587001a4e6e353412a41b3e9e82219818d5740
MINGW_CXX=x86_64-w64-mingw32-g++-posix
MINGW_CC=x86_64-w64-mingw32-gcc-posix
deps_prefix() {
  local cc_version
  cc_version="$($MINGW_CC -dumpfullversion 2>/dev/null || echo unknown)"
  echo "$ONDRELLE_CACHE/deps-mingw-gcc$cc_version-jpeg2.1.5-png1.6.39-gif5.2.1-webp1.2.4-tiff4.5.0"
}
deflate_prefix() {
  local cc_version
  cc_version="$($MINGW_CC -dumpfullversion 2>/dev/null || echo unknown)"
  echo "$ONDRELLE_CACHE/deps-mingw-gcc$cc_version-deflate1.14"
}
heif_prefix() {
  local cc_version
  cc_version="$($MINGW_CC -dumpfullversion 2>/dev/null || echo unknown)"
  echo "$ONDRELLE_CACHE/deps-mingw-gcc$cc_version-heif1.15.1-de265-1.0.11-dav1d1.0.0"
}
jxl_prefix() {
  local cc_version
  cc_version="$($MINGW_CC -dumpfullversion 2>/dev/null || echo unknown)"
  echo "$ONDRELLE_CACHE/deps-mingw-gcc$cc_version-jxl0.7.0-hwy1.0.3-brotli1.0.9"
}
# libjpeg-turbo's lossless transform source (scripts/deps-jpeg-transform), for both builds.
jpeg_transform_dir() {
  echo "$ONDRELLE_CACHE/jpeg-transform-2.1.5-2"
}
lcms_prefix() {
  local cc_version
  cc_version="$($MINGW_CC -dumpfullversion 2>/dev/null || echo unknown)"
  echo "$ONDRELLE_CACHE/deps-mingw-gcc$cc_version-lcms2.14"
}
