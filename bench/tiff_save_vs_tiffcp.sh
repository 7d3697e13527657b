#!/usr/bin/env bash
# Saving a TIFF: ondrelle-cli reading an uncompressed 6000 x 4000 RGB TIFF and writing it
# LZW-compressed with horizontal differencing, beside tiffcp doing the same copy
# (`tiffcp -c lzw:2`, which keeps the input's strips), in one hyperfine run. Processor time
# (user + system) is given beside the wall time, which on the shared machine says more
# about the moment than about the tools; then the files' sizes. With a second ondrelle-cli
# (an older build) it runs too.
#
#   bench/tiff_save_vs_tiffcp.sh [ondrelle-cli [older ondrelle-cli]]   (RUNS, default 5)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cli="${1:-$here/../build/native/ondrelle-cli}"
older="${2:-}"
work="${ONDRELLE_BENCH_DIR:-/dev/shm/ondrelle-tiff-bench}"
im=convert-im6.q16
for tool in "$cli" hyperfine tiffcp "$im"; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
mkdir -p "$work"
cd "$work"
[ -s picture.tif ] || "$im" -size 6000x4000 plasma:fractal -depth 8 -compress None picture.tif
commands=("$cli picture.tif -o ours.tif" "tiffcp -c lzw:2 picture.tif tiffcp.tif")
[ -n "$older" ] && commands+=("$older picture.tif -o older.tif")
hyperfine -w 1 -r "${RUNS:-5}" --export-json times.json "${commands[@]}" >/dev/null
python3 - <<'PY'
import json, os
r = json.load(open('times.json'))['results']
for x in r:
    print(f"| {x['command'].split()[0]} | median {x['median'] * 1000:.0f} ms | processor {(x['user'] + x['system']) * 1000:.0f} ms |")
ours, cp = r[0], r[1]
print(f"ondrelle-cli / tiffcp: wall {ours['median'] / cp['median']:.2f}, processor {(ours['user'] + ours['system']) / (cp['user'] + cp['system']):.2f}")
if len(r) > 2:
    print(f"older / ondrelle-cli: processor {(r[2]['user'] + r[2]['system']) / (ours['user'] + ours['system']):.2f}")
for name in ['ours.tif', 'tiffcp.tif', 'older.tif']:
    if os.path.exists(name):
        print(f"{name}: {os.path.getsize(name):,} bytes")
PY
