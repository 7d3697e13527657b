#!/usr/bin/env bash
# Saving a 6000 x 4000 PNG: ondrelle-cli (BMP in) beside libvips (PPM in, its default
# settings), whole process, in one hyperfine run, then each file's size and a check that
# ImageMagick reads both files back to the same pixels as the source.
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
hyperfine -N -w 1 -r "${RUNS:-5}" "$build/ondrelle-cli picture.bmp -o ours.png" "vips copy picture.ppm vips.png"
for f in ours.png vips.png; do
  "$im" "$f" -depth 8 back.ppm
  cmp -s back.ppm picture.ppm && same=same || same=DIFFERENT
  echo "$f $(stat -c %s "$f") bytes, pixels $same"
done
rm -f back.ppm
