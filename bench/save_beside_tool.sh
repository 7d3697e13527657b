#!/usr/bin/env bash
# Saving beside the format's own tool: ondrelle-cli re-saving a picture beside the library's
# copy through the same coder, in one hyperfine run. Processor time (user + system) is given
# beside the wall time, which on the shared machine says more about the moment than about
# the tools. With a second ondrelle-cli (an older build) it runs too, and its file is
# compared byte for byte with ours.
#   gif:  a 3000 x 2000 GIF of 200 colours (written exactly, no reduction) beside giftool
#         (giflib's own copy);
#   tiff: an uncompressed 6000 x 4000 RGB TIFF written LZW-compressed with horizontal
#         differencing beside `tiffcp -c lzw:2` (which keeps the input's strips); then the
#         files' sizes.
#
#   bench/save_beside_tool.sh gif|tiff [ondrelle-cli [older ondrelle-cli]]   (RUNS, default 5)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
format="${1:?gif or tiff}"
cli="$(realpath "${2:-$here/../build/native/ondrelle-cli}")"
older="${3:+$(realpath "$3")}"
im=convert-im6.q16
case "$format" in
  gif) ext=gif tool=giftool make=(-size 3000x2000 plasma:fractal -colors 200)
       reference="giftool < picture.gif > reference.gif" ;;
  tiff) ext=tif tool=tiffcp make=(-size 6000x4000 plasma:fractal -depth 8 -compress None)
        reference="tiffcp -c lzw:2 picture.tif reference.tif" ;;
  *) echo "gif or tiff" >&2; exit 2 ;;
esac
for t in "$cli" hyperfine "$tool" "$im"; do
  command -v "$t" >/dev/null || { echo "missing: $t" >&2; exit 1; }
done
work="${ONDRELLE_BENCH_DIR:-/dev/shm/ondrelle-$format-bench}"
mkdir -p "$work"
cd "$work"
rm -f "ours.$ext" "reference.$ext" "older.$ext"
[ -s "picture.$ext" ] || "$im" "${make[@]}" "picture.$ext"
commands=("$cli picture.$ext -o ours.$ext" "$reference")
[ -n "$older" ] && commands+=("$older picture.$ext -o older.$ext")
hyperfine -w 1 -r "${RUNS:-5}" --export-json times.json "${commands[@]}" >/dev/null
TOOL="$tool" EXT="$ext" python3 - <<'PY'
import json, os
r = json.load(open('times.json'))['results']
cpu = lambda x: x['user'] + x['system']
names = ['ondrelle-cli', os.environ['TOOL'], 'older ondrelle-cli']
for name, x in zip(names, r):
    print(f"| {name} | median {x['median'] * 1000:.0f} ms | processor {cpu(x) * 1000:.0f} ms |")
ours, ref = r[0], r[1]
print(f"ondrelle-cli / {names[1]}: wall {ours['median'] / ref['median']:.2f}, processor {cpu(ours) / cpu(ref):.2f}")
if len(r) > 2:
    print(f"older / ondrelle-cli: processor {cpu(r[2]) / cpu(ours):.2f}")
for name in ['ours', 'reference', 'older']:
    f = f"{name}.{os.environ['EXT']}"
    if os.path.exists(f):
        print(f"{f}: {os.path.getsize(f):,} bytes")
PY
if [ -n "$older" ]; then cmp -s "ours.$ext" "older.$ext" && echo "same bytes as the older build" || echo "bytes DIFFER from the older build"; fi
