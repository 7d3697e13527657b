#!/usr/bin/env bash
# Each picture command of the Windows program under wine against the same work (snapshot
# and effect) in the native engine, run in turns so that both see the same load:
#
#   bench/commands_wine_vs_native.sh [rounds] [WxH]     (default 3 rounds, 6000x4000)
#
# Native: build/native/command_bench; Windows: frame_bench.exe's commands_of_a_large_picture
# in build/windows, under the prefix in WINEPREFIX.
# Prints, per command, the median over the rounds of each side's median and their ratio.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$here/.."
rounds="${1:-3}"
size="${2:-6000x4000}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
. "$root/scripts/env.sh"
wineserver -p >/dev/null 2>&1 || true
wine cmd /c exit 0 >/dev/null 2>&1
for r in $(seq "$rounds"); do
  "$root/build/native/command_bench" "$size" > "$work/native.$r"
  (cd "$root/build/windows" && COMMAND_TIMES_SIZE="$size" WINEDEBUG=-all \
    wine frame_bench.exe --gtest_filter='*commands_of_a_large_picture*' > "$work/wine.$r" 2>&1)
done
python3 - "$work" "$rounds" <<'PY'
import re, statistics, sys
work, rounds = sys.argv[1], int(sys.argv[2])
def times(side):
    t = {}
    for r in range(1, rounds + 1):
        for line in open(f"{work}/{side}.{r}", errors="replace"):
            m = re.match(r"command (.+?)\s+([\d.]+) ms", line)
            if m: t.setdefault(m.group(1), []).append(float(m.group(2)))
    return {k: statistics.median(v) for k, v in t.items()}
n, w = times("native"), times("wine")
print("| command | native engine (ms) | Windows program under wine (ms) | wine / native |")
print("|---|---|---|---|")
for k in n:
    if k in w: print(f"| {k} | {n[k]:.1f} | {w[k]:.1f} | {w[k] / n[k]:.2f} |")
PY
wineserver -k >/dev/null 2>&1 || true
