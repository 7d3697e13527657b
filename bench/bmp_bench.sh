#!/usr/bin/env bash
# BMP straight through: ondrelle-cli opening and saving a 6000 x 4000 24-bit BMP against
# `cp` of the same file, side by side in one hyperfine run (ratio of medians), and the
# tool's peak memory against the picture's bytes (/usr/bin/time -v).
#
#   bench/bmp_bench.sh [build dir]      (default build/native)
#
# Files in ONDRELLE_BENCH_DIR (default /dev/shm/ondrelle-bmp-bench, in memory: ondrelle-cli
# makes each saved file durable with fsync, cp does not). RUNS sets the runs (default 15).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$(cd "${1:-$here/../build/native}" && pwd)"
cli="$build/ondrelle-cli"
work="${ONDRELLE_BENCH_DIR:-/dev/shm/ondrelle-bmp-bench}"
runs="${RUNS:-15}"
mkdir -p "$work"
cd "$work"
python3 - <<'PY'
import struct
w, h = 6000, 4000
row = bytes((x * 7 + (x >> 3)) & 255 for x in range(3 * w))
with open('picture.bmp', 'wb') as f:
    f.write(b'BM' + struct.pack('<IHHI', 54 + 3 * w * h, 0, 0, 54))
    f.write(struct.pack('<IiiHHIIiiII', 40, w, h, 1, 24, 0, 3 * w * h, 2835, 2835, 0, 0))
    for y in range(h):
        f.write(row[y % 97:] + row[:y % 97])
PY
bytes=$(( $(stat -c %s picture.bmp) - 54 ))
hyperfine -N --warmup 2 --runs "$runs" --export-json bmp.json \
  -n cp "cp picture.bmp copy.bmp" -n ondrelle-cli "$cli picture.bmp -o out.bmp" >/dev/null 2>&1
cmp -s -i 54 picture.bmp out.bmp || { echo "bmp_bench: the saved file differs from the opened one" >&2; exit 1; }
python3 - "$bytes" <<'PY'
import json, sys
r = {x['command']: x for x in json.load(open('bmp.json'))['results']}
cp, cli = r['cp']['median'] * 1000, r['ondrelle-cli']['median'] * 1000
print(f"| read + write of a 6000 x 4000 BMP (72 MB), median ms | cp {cp:.0f} | ondrelle-cli {cli:.0f} | ratio {cli / cp:.2f} |")
PY
peak_kb=$(/usr/bin/time -v "$cli" picture.bmp -o out.bmp 2>&1 | sed -n 's/.*Maximum resident set size (kbytes): //p')
python3 -c "print(f'| peak memory of ondrelle-cli | {$peak_kb / 1024:.1f} MiB | picture {$bytes / 1048576:.1f} MiB | ratio {$peak_kb * 1024 / $bytes:.3f} |')"
rm -f picture.bmp copy.bmp out.bmp bmp.json
