#!/usr/bin/env bash
# A folder of many tiny pictures through ondrelle-cli: 10,000 files beside 20,000, each in
# one hyperfine run (the output folder emptied before every run), so that a cost growing
# faster than the number of files shows as a ratio above 2. With a second tool (an older
# build, say) its two runs come after, for comparison.
#
#   bench/batch_names.sh [ondrelle-cli [other ondrelle-cli]]   (default build/native/ondrelle-cli; RUNS, default 3)
#
# The files live in ONDRELLE_BENCH_DIR (default /dev/shm/ondrelle-batch-bench, in memory,
# so that the disk's own speed stays out of it).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cli="${1:-$here/../build/native/ondrelle-cli}"
other="${2:-}"
work="${ONDRELLE_BENCH_DIR:-/dev/shm/ondrelle-batch-bench}"
runs="${RUNS:-3}"
command -v hyperfine >/dev/null || { echo "missing: hyperfine" >&2; exit 1; }
mkdir -p "$work"
cd "$work"
for n in 10000 20000; do
  if [ ! -f "in$n/.done" ]; then
    rm -rf "in$n"
    mkdir -p "in$n"
    # A 3 x 2 BMP, copied under names that sort and hash in every way.
    printf 'BM\x4e\x00\x00\x00\x00\x00\x00\x00\x36\x00\x00\x00\x28\x00\x00\x00\x03\x00\x00\x00\x02\x00\x00\x00\x01\x00\x18\x00\x00\x00\x00\x00\x18\x00\x00\x00\x13\x0b\x00\x00\x13\x0b\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00' > tiny.bmp
    head -c 24 /dev/urandom >> tiny.bmp
    python3 - "$n" <<'PY'
import shutil, sys
n = int(sys.argv[1])
for k in range(n):
    shutil.copyfile('tiny.bmp', f'in{n}/img{k}.bmp')
PY
    touch "in$n/.done"
  fi
done
commands=()
for tool in "$cli" $other; do
  for n in 10000 20000; do commands+=("$tool in$n/ --negatif -o out$n/"); done
done
hyperfine -N -w 1 -r "$runs" --prepare "rm -rf out10000 out20000" --export-json times.json "${commands[@]}" >/dev/null
python3 - <<'PY'
import json
r = json.load(open('times.json'))['results']
for k in range(0, len(r), 2):
    a, b = r[k], r[k + 1]
    print(f"| {a['command'].split()[0]} | 10,000 files {a['median']:.2f} s | 20,000 files {b['median']:.2f} s | ratio {b['median'] / a['median']:.2f} |")
PY
rm -rf out10000 out20000
