#!/usr/bin/env bash
# Whole-process timings of ondrelle-cli against ImageMagick, GraphicsMagick and libvips on
# a 6000 x 4000 picture, each doing the nearest operation, plus the floors: a plain file
# copy and ondrelle-cli reading and writing without any effect. Raw formats in and out
# (PPM for the peers, BMP for ondrelle-cli) so that decoding does not dominate.
#
#   bench/effects_vs_peers.sh [path/to/ondrelle-cli]      (default build/native/ondrelle-cli)
#
# Prints a markdown table of medians in milliseconds; hyperfine's JSON stays in the work
# folder (ONDRELLE_BENCH_DIR, default /dev/shm/ondrelle-effects-bench: in memory, because
# ondrelle-cli makes each saved file durable with fsync and the peers do not). RUNS sets the runs per
# command (default 5; the slowest peer commands take several seconds each).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cli="${1:-$here/../build/native/ondrelle-cli}"
work="${ONDRELLE_BENCH_DIR:-/dev/shm/ondrelle-effects-bench}"
runs="${RUNS:-5}"
[ -x "$cli" ] || { echo "no ondrelle-cli at $cli (build it first)" >&2; exit 1; }
cli="$(cd "$(dirname "$cli")" && pwd)/$(basename "$cli")"
im=convert-im6.q16
for tool in hyperfine "$im" identify-im6.q16 gm vips python3; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
mkdir -p "$work"
cd "$work"

# The picture: two crossed gradients blended, with strong noise (about three million
# colours), 8 bits per channel. Made once and kept.
if [ ! -s in.ppm ] || [ ! -s in.bmp ]; then
  echo "making the 6000 x 4000 test picture (takes a while)..." >&2
  "$im" -size 6000x4000 gradient:navy-orange \( -size 6000x4000 gradient:red-green -rotate 90 \
    -resize '6000x4000!' \) -compose overlay -composite -attenuate 2 +noise Gaussian -depth 8 in.ppm
  "$im" in.ppm BMP3:in.bmp
fi

# The 49-tap horizontal gaussian of sigma 8 as an integer mask for vips.
python3 - <<'PY'
import math
w = [math.exp(-(j / 8.0) ** 2 / 2) for j in range(-24, 25)]
k = [round(1000 * x / sum(w)) for x in w]
with open("gauss49.mat", "w") as f:
    f.write(f"49 1 {sum(k)} 0\n" + " ".join(map(str, k)) + "\n")
PY

# operation | ondrelle-cli | ImageMagick | GraphicsMagick | libvips   (- : no such operation)
ops=(
  "read + write only|$cli in.bmp -o out.bmp|$im in.ppm out.ppm|gm convert in.ppm out.ppm|vips copy in.ppm out.ppm"
  "negate|$cli in.bmp --negatif -o out.bmp|$im in.ppm -negate out.ppm|gm convert in.ppm -negate out.ppm|vips invert in.ppm out.ppm"
  "grayscale|$cli in.bmp --gris -o out.bmp|$im in.ppm -colorspace Gray out.ppm|gm convert in.ppm -colorspace Gray out.ppm|vips colourspace in.ppm out.ppm b-w"
  "rotate 90|$cli in.bmp --rotation-droite -o out.bmp|$im in.ppm -rotate 90 out.ppm|gm convert in.ppm -rotate 90 out.ppm|vips rot in.ppm out.ppm d90"
  "rotate 180|$cli in.bmp --rotation-180 -o out.bmp|$im in.ppm -rotate 180 out.ppm|gm convert in.ppm -rotate 180 out.ppm|vips rot in.ppm out.ppm d180"
  "flip (top-bottom)|$cli in.bmp --mirroir-verticale -o out.bmp|$im in.ppm -flip out.ppm|gm convert in.ppm -flip out.ppm|vips flip in.ppm out.ppm vertical"
  "flop (left-right)|$cli in.bmp --mirroir-horizontal -o out.bmp|$im in.ppm -flop out.ppm|gm convert in.ppm -flop out.ppm|vips flip in.ppm out.ppm horizontal"
  "half size, 2x2 box|$cli in.bmp --reduire -o out.bmp|$im in.ppm -scale 50% out.ppm|gm convert in.ppm -scale 50% out.ppm|vips shrink in.ppm out.ppm 2 2"
  "horizontal gaussian, sigma 8|$cli in.bmp --flou -o out.bmp|$im in.ppm -morphology Convolve Blur:24x8 out.ppm|-|vips conv in.ppm out.ppm gauss49.mat --precision integer"
  "rotate 10 degrees, nearest, white|$cli in.bmp --rotation 10 -o out.bmp|$im in.ppm -background white -virtual-pixel background -interpolate nearest-neighbor -filter point +distort SRT 10 out.ppm|-|vips rotate in.ppm out.ppm 10 --interpolate nearest --background '255 255 255'"
  "unique colour count|$cli in.bmp --compter|identify-im6.q16 -format %k in.ppm|gm identify -format %k in.ppm|-"
  "black and white|$cli in.bmp --noir-et-blanc -o out.bmp|-|-|-"
  "lightness to hue|$cli in.bmp --teinte -o out.bmp|-|-|-"
  "sepia filter|$cli in.bmp --sepia -o out.bmp|-|-|-"
  "cyan film|$cli in.bmp --film-cyan -o out.bmp|-|-|-"
  "rotate 90 left|$cli in.bmp --rotation-gauche -o out.bmp|-|-|-"
)

echo "| operation | plain copy (cp) | ondrelle-cli | ImageMagick | GraphicsMagick | libvips |"
echo "|---|---|---|---|---|---|"
n=0
for line in "${ops[@]}"; do
  IFS='|' read -r name ours magick graphics vipscmd <<<"$line"
  n=$((n + 1))
  cmds=("cp in.bmp out.bmp" "$ours")
  for c in "$magick" "$graphics" "$vipscmd"; do [ "$c" != "-" ] && cmds+=("$c"); done
  hyperfine --style none --warmup 1 --runs "$runs" --export-json "op$n.json" "${cmds[@]}" >/dev/null
  python3 - "$n" "$name" "$magick" "$graphics" "$vipscmd" <<'PY'
import json, sys
n, name, cmds = sys.argv[1], sys.argv[2], sys.argv[3:]
results = json.load(open(f"op{n}.json"))["results"]
med = [round(r["median"] * 1000) for r in results]
cells = [str(med[0]), f"**{med[1]}**"]
i = 2
for c in cmds:
    if c == "-":
        cells.append("—")
    else:
        cells.append(str(med[i]))
        i += 1
print(f"| {name} | " + " | ".join(cells) + " |")
PY
done
rm -f out.bmp out.ppm
