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
# libjpeg-turbo's lossless transform source (scripts/deps-jpeg-transform), for both builds.
jpeg_transform_dir() {
  echo "$ONDRELLE_CACHE/jpeg-transform-2.1.5-2"
}
lcms_prefix() {
  local cc_version
  cc_version="$($MINGW_CC -dumpfullversion 2>/dev/null || echo unknown)"
  echo "$ONDRELLE_CACHE/deps-mingw-gcc$cc_version-lcms2.14"
}
