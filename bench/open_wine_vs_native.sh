#!/usr/bin/env bash
# Opening a 6000 x 4000 JPEG and PNG in the Windows program under wine, from the open
# command to the picture painted, against loading the same file into a new bitmap in the
# native engine (file_bench's open_file: the same reader and decoder, built natively), run
# in turns so that both see the same load:
#
#   bench/open_wine_vs_native.sh [rounds]     (default 3)
#
# Native: build/native/file_bench; Windows: frame_bench.exe's open_of_a_large_picture in
# build/windows (or WINDOWS_BUILD), under the prefix in WINEPREFIX. The files are those of
# file_bench --make-files, in ONDRELLE_BENCH_DIR (default /dev/shm/ondrelle-file-bench).
# Prints the median over the rounds of each figure and the ratios to the native load.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$here/.."
rounds="${1:-3}"
windows="${WINDOWS_BUILD:-$root/build/windows}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
. "$root/scripts/env.sh"
"$root/build/native/file_bench" --make-files
wineserver -p >/dev/null 2>&1 || true
wine cmd /c exit 0 >/dev/null 2>&1
for r in $(seq "$rounds"); do
  "$root/build/native/file_bench" --benchmark_filter='open_file/(jpeg|png)' --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true > "$work/native.$r" 2>/dev/null
  # One process a file, so that each first open meets memory the program never had.
  for f in picture.jpg picture.png; do
    (cd "$windows" && OPEN_TIMES_FILES=$f WINEDEBUG=-all wine frame_bench.exe \
      --gtest_filter='*open_of_a_large_picture*' >> "$work/wine.$r" 2>&1)
  done
done
python3 - "$work" "$rounds" <<'PY'
import re, statistics, sys
work, rounds = sys.argv[1], int(sys.argv[2])
native, wine = {}, {}
for r in range(1, rounds + 1):
    for line in open(f"{work}/native.{r}", errors="replace"):
        m = re.match(r"open_file/(\w+)/real_time_median\s+([\d.]+) ms", line)
        if m: native.setdefault(m.group(1), []).append(float(m.group(2)))
    for line in open(f"{work}/wine.{r}", errors="replace"):
        m = re.match(r"open picture\.(\w+): first open to painted ([\d.]+) ms.*again ([\d.]+) ms.*alone ([\d.]+) ms", line)
        if m:
            for k, v in zip(("first", "again", "load"), m.groups()[1:]):
                wine.setdefault((m.group(1), k), []).append(float(v))
med = lambda v: statistics.median(v)
print("| file | native load (ms) | wine: first open to painted | wine: next open to painted | wine: load alone | next / native | first / native |")
print("|---|---|---|---|---|---|---|")
for kind, key in (("jpg", "jpeg"), ("png", "png")):
    if key not in native or (kind, "again") not in wine: continue
    n = med(native[key]); f, a, l = (med(wine[(kind, k)]) for k in ("first", "again", "load"))
    print(f"| picture.{kind} | {n:.1f} | {f:.1f} | {a:.1f} | {l:.1f} | {a / n:.2f} | {f / n:.2f} |")
PY
wineserver -k >/dev/null 2>&1 || true
