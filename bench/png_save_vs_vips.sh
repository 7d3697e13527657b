#!/usr/bin/env bash
# Saving and opening a 6000 x 4000 PNG: ondrelle-cli beside libvips (its default settings),
# whole process, each pair in one hyperfine run.
#   saving:  ondrelle-cli BMP -> PNG beside `vips copy` PPM -> PNG, then each file's size and
#            a check that ImageMagick reads both back to the source's pixels;
#   opening: PNG -> BMP beside `vips copy` PNG -> PPM, for our file and for libvips' own.
#
#   bench/png_save_vs_vips.sh [build dir]   (default build/native; RUNS, default 5)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$(cd "${1:-$here/../build/native}" && pwd)"
work="${ONDRELLE_BENCH_DIR:-/dev/shm/ondrelle-file-bench}"
export ONDRELLE_BENCH_DIR="$work"
im=convert-im6.q16
for tool in "$build/ondrelle-cli" "$build/file_bench" hyperfine vips "$im"; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
mkdir -p "$work"
cd "$work"
"$build/file_bench" --make-files >/dev/null
[ -s picture.ppm ] || "$im" picture.bmp -depth 8 picture.ppm
runs="${RUNS:-5}"
echo "== saving"
hyperfine -N -w 1 -r "$runs" "$build/ondrelle-cli picture.bmp -o ours.png" "vips copy picture.ppm vips.png"
for f in ours.png vips.png; do
  "$im" "$f" -depth 8 back.ppm
  cmp -s back.ppm picture.ppm && same=same || same=DIFFERENT
  echo "$f $(stat -c %s "$f") bytes, pixels $same"
done
for f in ours.png vips.png; do
  echo "== opening $f"
  hyperfine -N -w 1 -r "$runs" "$build/ondrelle-cli $f -o back.bmp" "vips copy $f back.ppm"
  cmp -s back.bmp picture.bmp && echo "ondrelle-cli read $f to the source's pixels" || echo "ondrelle-cli read $f DIFFERENTLY"
done
rm -f back.ppm back.bmp
