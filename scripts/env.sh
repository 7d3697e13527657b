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
JPEG_ORIG_SHA256=254f3642b04e309fee775123133c6464181addc150499561020312ec61c1bf7c
PNG_ORIG_SHA256=a00e9d2f2f664186e4202db9299397f851aea71b36a35e74910b8820e380d441
MINGW_CXX=x86_64-w64-mingw32-g++-posix
MINGW_CC=x86_64-w64-mingw32-gcc-posix
deps_prefix() {
  local cc_version
  cc_version="$($MINGW_CC -dumpfullversion 2>/dev/null || echo unknown)"
  echo "$ONDRELLE_CACHE/deps-mingw-gcc$cc_version-jpeg2.1.5-png1.6.39"
}
