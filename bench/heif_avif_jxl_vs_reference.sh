#!/usr/bin/env bash
# Opening a phone photo's size (4032 x 3024) in HEIC, AVIF and JPEG XL: ondrelle-cli file ->
# BMP beside each format's reference decoder writing raw pixels (heif-convert and avifdec ->
# Y4M, djxl -> PPM), whole processes, side by side in one hyperfine run per format. The
# files are made by the reference encoders from one photo-like picture. Prints the medians
# and each format's ratio ours / reference.
#
#   bench/heif_avif_jxl_vs_reference.sh [build dir]   (default build/native; RUNS, default 7)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$(cd "${1:-$here/../build/native}" && pwd)"
work="${ONDRELLE_BENCH_DIR:-/dev/shm/ondrelle-heif-avif-jxl}"
im=convert-im6.q16
for tool in "$build/ondrelle-cli" hyperfine heif-enc heif-convert avifenc avifdec cjxl djxl "$im"; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
mkdir -p "$work"
cd "$work"
if [ ! -s photo.jxl ]; then
  "$im" -size 4032x3024 gradient:orange-navy -swirl 200 \( +clone -flop -colorspace Gray \) -compose Multiply \
    -composite -attenuate 0.3 -seed 7 +noise Gaussian -depth 8 photo.png
  heif-enc -q 80 photo.png -o photo.heic >/dev/null
  avifenc -s 8 photo.png photo.avif >/dev/null
  cjxl photo.png photo.jxl -d 1 >/dev/null 2>&1
fi
runs="${RUNS:-7}"
uptime
hyperfine -N -w 1 -r "$runs" --export-json heic.json "$build/ondrelle-cli photo.heic -o out.bmp" \
  "heif-convert photo.heic out.y4m"
hyperfine -N -w 1 -r "$runs" --export-json avif.json "$build/ondrelle-cli photo.avif -o out.bmp" \
  "avifdec photo.avif out.y4m"
hyperfine -N -w 1 -r "$runs" --export-json jxl.json "$build/ondrelle-cli photo.jxl -o out.bmp" \
  "djxl photo.jxl out.ppm"
uptime
python3 - <<'PY'
import json, statistics
for kind in ('heic', 'avif', 'jxl'):
    r = json.load(open(kind + '.json'))['results']
    ours, ref = (statistics.median(x['times']) for x in r)
    # Processor time too: on a loaded machine the walls are mostly waiting.
    cpu_ours, cpu_ref = (x['user'] + x['system'] for x in r)
    print(f'{kind}: ondrelle-cli {ours * 1000:.0f} ms, {r[1]["command"].split()[0]} {ref * 1000:.0f} ms, ratio {ours / ref:.2f}'
          f' (user+system {cpu_ours * 1000:.0f} ms against {cpu_ref * 1000:.0f} ms, ratio {cpu_ours / cpu_ref:.2f})')
PY
rm -f out.bmp out.y4m out.ppm
