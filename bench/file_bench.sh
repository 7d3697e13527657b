#!/usr/bin/env bash
# Opening and saving a 6000 x 4000 picture: whole-process timings of ondrelle-cli beside
# the libraries' own tools (djpeg, cjpeg, dwebp, cwebp; libvips for PNG) and ImageMagick on the same files, then the in-process
# figures of file_bench (decode, encode, snapshot and restore).
#
#   bench/file_bench.sh [build dir]      (default build/native: ondrelle-cli and file_bench)
#
# Each whole-process command converts between the compressed file and an uncompressed one
# (BMP for ondrelle-cli, PPM for the peers), so the "bmp -> bmp" and "ppm -> ppm" rows are
# each tool's floor: start-up, reading and writing the raw pixels. Prints a markdown
# table of medians in milliseconds. Work folder: ONDRELLE_BENCH_DIR (default
# /dev/shm/ondrelle-file-bench, in memory, because ondrelle-cli makes each saved file
# durable with fsync and the peers do not). RUNS sets the runs per command (default 5).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$(cd "${1:-$here/../build/native}" && pwd)"
cli="$build/ondrelle-cli"
bench="$build/file_bench"
work="${ONDRELLE_BENCH_DIR:-/dev/shm/ondrelle-file-bench}"
export ONDRELLE_BENCH_DIR="$work"
runs="${RUNS:-5}"
im=convert-im6.q16
for tool in "$cli" "$bench" hyperfine "$im" djpeg cjpeg vips; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
mkdir -p "$work"
cd "$work"

# The picture: smooth shading with a little grain (file_bench makes it with our own
# encoders when missing: picture.bmp, picture.jpg at quality 90, picture.png), and the
# same pixels as PPM for the peers.
"$bench" --make-files
[ -s picture.ppm ] || "$im" picture.bmp -depth 8 picture.ppm
# GIF, WebP and TIFF of the same pixels, written by ondrelle-cli.
for ext in gif webp tif; do [ -s picture.$ext ] || "$cli" picture.bmp -o picture.$ext; done

rows=(
  "JPEG open|$cli picture.jpg -o out.bmp|djpeg -outfile out.ppm picture.jpg|$im picture.jpg out.ppm"
  "JPEG save (q90)|$cli picture.bmp -o out.jpg|cjpeg -quality 90 -outfile out.jpg picture.ppm|$im picture.ppm -quality 90 out.jpg"
  "PNG open|$cli picture.png -o out.bmp|vips copy picture.png out.ppm|$im picture.png out.ppm"
  "PNG save|$cli picture.bmp -o out.png|vips copy picture.ppm out.png|$im picture.ppm out.png"
  "GIF open|$cli picture.gif -o out.bmp||$im picture.gif out.ppm"
  "GIF save (256 colours, diffused)|$cli picture.bmp -o out.gif||$im picture.ppm -colors 256 out.gif"
  "WebP open|$cli picture.webp -o out.bmp|dwebp -ppm picture.webp -o out.ppm|$im picture.webp out.ppm"
  "WebP save (lossy q90)|$cli picture.bmp -o out.webp|cwebp -quiet -q 90 picture.ppm -o out.webp|$im picture.ppm -quality 90 out.webp"
  "TIFF open|$cli picture.tif -o out.bmp||$im picture.tif out.ppm"
  "TIFF save (LZW)|$cli picture.bmp -o out.tif||$im picture.ppm -compress LZW out.tif"
  "raw read + write (floor)|$cli picture.bmp -o out.bmp||$im picture.ppm out2.ppm"
)
# ONLY, a pattern, keeps the rows whose label matches it (e.g. ONLY='GIF|WebP').
if [ -n "${ONLY:-}" ]; then
  kept=()
  for row in "${rows[@]}"; do [[ "${row%%|*}" =~ $ONLY ]] && kept+=("$row"); done
  rows=("${kept[@]}")
fi

median() {  # hyperfine's median of one command, in ms
  local json="$1"
  python3 -c "import json,sys; print(round(json.load(open('$json'))['results'][0]['median']*1000))"
}
run_one() {
  local name="$1" cmd="$2"
  if [ -z "$cmd" ]; then echo "—"; return; fi
  hyperfine -N --warmup 1 --runs "$runs" --export-json "$name.json" "$cmd" >/dev/null 2>&1 || { echo "failed"; return; }
  median "$name.json"
}

echo "| operation (whole process, median ms) | ondrelle-cli | the library's own tool (PNG: libvips) | ImageMagick 6.9 |"
echo "|---|---|---|---|"
i=0
for row in "${rows[@]}"; do
  IFS='|' read -r label ours turbo magick <<<"$row"
  a=$(run_one "ours$i" "$ours"); b=$(run_one "turbo$i" "$turbo"); c=$(run_one "im$i" "$magick")
  echo "| $label | $a | $b | $c |"
  i=$((i + 1))
done

echo
echo "In process (file_bench, medians of 3 repetitions):"
"$bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true 2>/dev/null | grep -E "median|Benchmark"
