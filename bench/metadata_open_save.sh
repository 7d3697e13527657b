#!/usr/bin/env bash
# What metadata costs opening and saving, and what a lossless turn costs beside coding the
# picture again: one 6000 x 4000 JPEG with and without a photo's metadata (EXIF with GPS
# and a thumbnail, XMP, IPTC, an Adobe RGB profile), through ondrelle-cli in one hyperfine
# run, side by side:
#   open        the file read and decoded, nothing written
#   negate>jpg  opened, negated, saved at quality 90 (metadata rewritten and written)
#   negate>png  the same into PNG (the profile compressed into iCCP)
#   turn>jpg    opened, turned right, saved by turning the file's blocks (read again,
#               decoded, compared, transformed)
#
#   bench/metadata_open_save.sh [build dir]   (default build/native; RUNS, default 10)
#
# FOREGROUND=1 runs the timings in a scheduling group of their own at nice -10 (as root),
# as bench/jpeg_save_vs_cjpeg.sh does, so that other builds on the shared machine yield.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$(cd "${1:-$here/../build/native}" && pwd)"
work="${ONDRELLE_BENCH_DIR:-/dev/shm/ondrelle-metadata-bench}"
im=convert-im6.q16
for tool in "$build/ondrelle-cli" hyperfine cjpeg exiftool "$im"; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
mkdir -p "$work"
cd "$work"
if [ ! -s plain.jpg ]; then
  "$im" -size 6000x4000 gradient:orange-navy -swirl 200 -attenuate 0.3 -seed 3 +noise Gaussian -depth 8 big.ppm
  cjpeg -quality 90 -outfile plain.jpg big.ppm
  "$im" big.ppm -resize 160x120 -depth 8 thumb.ppm
  cjpeg -outfile thumb.jpg thumb.ppm
  cp plain.jpg meta.jpg
  exiftool -q -overwrite_original -Make=Kanon -Model='EOS 9' '-DateTimeOriginal=2024:05:06 07:08:09' \
    -GPSLatitude=48.8566 -GPSLatitudeRef=N -GPSLongitude=2.3522 -GPSLongitudeRef=E '-Copyright=© Mélanie' \
    '-XMP-dc:Creator=Mélanie' -IPTC:Keywords=pont -ExifIFD:ExifImageWidth=6000 -ExifIFD:ExifImageHeight=4000 \
    '-ThumbnailImage<=thumb.jpg' '-ICC_Profile<=/usr/share/color/icc/ghostscript/a98.icc' meta.jpg
  rm -f big.ppm thumb.*
fi
cli="$build/ondrelle-cli"
timed() {
  if [ "${FOREGROUND:-0}" = 1 ]; then
    setsid -w bash -c 'echo -10 > /proc/self/autogroup && exec nice -n -10 "$@"' timed "$@"
  else
    "$@"
  fi
}
uptime
timed hyperfine -N -w 1 -r "${RUNS:-10}" --export-json times.json \
  -n "open plain" "$cli plain.jpg" -n "open meta" "$cli meta.jpg" \
  -n "negate>jpg plain" "$cli plain.jpg --negatif -o out-plain.jpg" \
  -n "negate>jpg meta" "$cli meta.jpg --negatif -o out-meta.jpg" \
  -n "negate>png plain" "$cli plain.jpg --negatif -o out-plain.png" \
  -n "negate>png meta" "$cli meta.jpg --negatif -o out-meta.png" \
  -n "turn>jpg meta" "$cli meta.jpg --rotation-droite -o turned.jpg"
uptime
python3 - <<'PY'
import json, statistics
r = {x["command"]: x["times"] for x in json.load(open("times.json"))["results"]}
med = {k: statistics.median(v) * 1000 for k, v in r.items()}
for k, v in med.items():
    print(f"{k:20s} median {v:7.1f} ms  min {min(r[k]) * 1000:7.1f} ms")
for what in ("open", "negate>jpg", "negate>png"):
    print(f"{what:12s} meta / plain: {med[what + ' meta'] / med[what + ' plain']:.3f}")
print(f"turn>jpg (lossless) / negate>jpg meta (decode, effect, code again): "
      f"{med['turn>jpg meta'] / med['negate>jpg meta']:.3f}")
PY
