#!/usr/bin/env bash
# Re-saving a GIF: ondrelle-cli GIF -> GIF beside giftool (giflib's own copy through the same
# coder), each in one hyperfine run, on a 3000 x 2000 picture of 200 colours (written
# exactly, no reduction). Processor time (user + system) is given beside the wall time,
# which on the shared machine says more about the moment than about the tools. With a
# second ondrelle-cli (an older build) it runs too, and the two files are compared byte
# for byte.
#
#   bench/gif_save_vs_giftool.sh [ondrelle-cli [older ondrelle-cli]]   (RUNS, default 5)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cli="${1:-$here/../build/native/ondrelle-cli}"
older="${2:-}"
work="${ONDRELLE_BENCH_DIR:-/dev/shm/ondrelle-gif-bench}"
im=convert-im6.q16
for tool in "$cli" hyperfine giftool "$im"; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
mkdir -p "$work"
cd "$work"
[ -s picture.gif ] || "$im" -size 3000x2000 plasma:fractal -colors 200 picture.gif
commands=("$cli picture.gif -o ours.gif" "giftool < picture.gif > giftool.gif")
[ -n "$older" ] && commands+=("$older picture.gif -o older.gif")
hyperfine -w 1 -r "${RUNS:-5}" --export-json times.json "${commands[@]}" >/dev/null
python3 - <<'PY'
import json
r = json.load(open('times.json'))['results']
for x in r:
    print(f"| {x['command'].split()[0]} | median {x['median'] * 1000:.0f} ms | processor {(x['user'] + x['system']) * 1000:.0f} ms |")
ours, gt = r[0], r[1]
print(f"ondrelle-cli / giftool: wall {ours['median'] / gt['median']:.2f}, processor {(ours['user'] + ours['system']) / (gt['user'] + gt['system']):.2f}")
if len(r) > 2:
    print(f"older / ondrelle-cli: processor {(r[2]['user'] + r[2]['system']) / (ours['user'] + ours['system']):.2f}")
PY
if [ -n "$older" ]; then cmp -s ours.gif older.gif && echo "same bytes as the older build" || echo "bytes DIFFER from the older build"; fi
