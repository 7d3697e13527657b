#!/usr/bin/env bash
# Resizing 6000 x 4000 to 1500 x 1000: ondrelle-cli --redimensionner (Lanczos 3) beside
# `vips resize` (its own Lanczos 3), whole process, each pair in one hyperfine run: from a
# JPEG to a JPEG, and from the uncompressed picture (BMP for us, PPM for libvips) to a JPEG.
# (How close the values are to ImageMagick's: tests/native/resize_test.cpp.)
#
#   bench/resize_vs_vips.sh [build dir]   (default build/native; RUNS, default 7)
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
[ -s picture.jpg ] || "$build/ondrelle-cli" picture.bmp -o picture.jpg
runs="${RUNS:-7}"
echo "== JPEG to JPEG"
hyperfine -N -w 1 -r "$runs" "$build/ondrelle-cli picture.jpg --redimensionner 1500x1000 -o ours.jpg" \
  "vips resize picture.jpg vips.jpg 0.25"
echo "== uncompressed to JPEG"
hyperfine -N -w 1 -r "$runs" "$build/ondrelle-cli picture.bmp --redimensionner 1500x1000 -o ours.jpg" \
  "vips resize picture.ppm vips.jpg 0.25"
rm -f ours.jpg vips.jpg
