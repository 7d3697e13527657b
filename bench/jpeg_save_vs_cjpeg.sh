#!/usr/bin/env bash
# Saving a 6000 x 4000 JPEG at quality 90: ondrelle-cli BMP -> JPEG beside cjpeg PPM -> JPEG
# (the same libjpeg-turbo, one thread) and, for scale, djpeg JPEG -> PPM, in one hyperfine
# run; then a check that the two saved files are the same bytes. The machine's load is
# printed before and after, since both coders share its processors with whatever else runs.
#
#   bench/jpeg_save_vs_cjpeg.sh [build dir]   (default build/native; RUNS, default 10)
#
# FOREGROUND=1 runs the timings in a scheduling group of their own at nice -10 (as root):
# on the shared two-core machine the other sessions' builds then yield to both coders
# alike, which comes closer to the quiet machine the comparison is about.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$(cd "${1:-$here/../build/native}" && pwd)"
work="${ONDRELLE_BENCH_DIR:-/dev/shm/ondrelle-file-bench}"
export ONDRELLE_BENCH_DIR="$work"
im=convert-im6.q16
for tool in "$build/ondrelle-cli" "$build/file_bench" hyperfine cjpeg djpeg "$im"; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
mkdir -p "$work"
cd "$work"
"$build/file_bench" --make-files >/dev/null
[ -s picture.ppm ] || "$im" picture.bmp -depth 8 picture.ppm
runs="${RUNS:-10}"
timed() {
  if [ "${FOREGROUND:-0}" = 1 ]; then
    setsid -w bash -c 'echo -10 > /proc/self/autogroup && exec nice -n -10 "$@"' timed "$@"
  else
    "$@"
  fi
}
uptime
timed hyperfine -N -w 2 -r "$runs" --export-json times.json "$build/ondrelle-cli picture.bmp -o saved-ours.jpg" \
  "cjpeg -quality 90 -outfile saved-cjpeg.jpg picture.ppm" "djpeg -outfile back.ppm picture.jpg"
uptime
# Medians and minima besides hyperfine's means: a few runs slowed by other programs move the
# mean of the two-thread save much more than the median.
python3 - <<'PY'
import json
r = json.load(open("times.json"))["results"]
for x, name in zip(r, ("ondrelle-cli", "cjpeg", "djpeg")):
    print(f"{name}: median {x['median'] * 1000:.1f} ms, min {x['min'] * 1000:.1f} ms")
print(f"ondrelle-cli / cjpeg: medians {r[0]['median'] / r[1]['median']:.2f}, minima {r[0]['min'] / r[1]['min']:.2f}")
PY
cmp -s saved-ours.jpg saved-cjpeg.jpg && echo "the same bytes ($(stat -c %s saved-ours.jpg))" || echo "DIFFERENT files"
rm -f back.ppm saved-ours.jpg saved-cjpeg.jpg times.json
