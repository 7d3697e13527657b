#!/usr/bin/env bash
# Runs ondrelle-cli on every input of the fuzz corpora and the saved fixtures: each decoder's
# files opened and saved as BMP, and each input of the effects target (a BMP and two bytes
# of angle) put through every effect and its free rotation. The tool must end by itself
# with status 0 or 1 every time, never on a signal, and within a minute.
# Usage: fuzz/cli_replay.sh [corpus folder, default $ONDRELLE_FUZZ_CORPUS or build/fuzz/corpus]
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"
cli="${ONDRELLE_BUILD:-$root/build}/native/ondrelle-cli"
corpus="${1:-${ONDRELLE_FUZZ_CORPUS:-$root/build/fuzz/corpus}}"
work="$(mktemp -d /dev/shm/ondrelle-cli-replay.XXXXXX)"
trap 'rm -rf "$work"' EXIT
[ -x "$cli" ] || { echo "no $cli: build the native tool first" >&2; exit 2; }

effects=(--noir-et-blanc --gris --negatif --teinte --saturation --flou --rotation-gauche --rotation-droite
         --rotation-180 --miroir-horizontal --miroir-vertical --quart --rouge --sepia --film-magenta=maj --compter)
runs=0 bad=0
check() {  # the input's name, then the command
  local name="$1"; shift
  timeout -s KILL 60 "$@" >/dev/null 2>&1
  local status=$?
  runs=$((runs + 1))
  if [ $status -gt 1 ]; then
    bad=$((bad + 1))
    echo "cli-replay: $name ended with status $status (over 128: a signal; 137: killed after 60 s)"
  fi
}
for kind in bmp:bmp jpeg:jpg png:png gif:gif webp:webp tiff:tif effects:bmp; do
  folder="${kind%%:*}" ext="${kind##*:}"
  for dir in "$corpus/$folder" "$root/tests/native/fixtures/fuzz/$folder"; do
    [ -d "$dir" ] || continue
    for f in "$dir"/*; do
      [ -f "$f" ] || continue
      input="$work/in.$ext"
      if [ "$folder" = effects ]; then
        size=$(stat -c %s "$f")
        [ "$size" -ge 2 ] || continue
        head -c $((size - 2)) "$f" >"$input"
        angle=$(od -An -t d2 -j $((size - 2)) -N 2 "$f" | tr -d ' ')
        check "$f" "$cli" "$input" "${effects[@]}" --rotation "$((angle / 16))" -o "$work/out.bmp"
      else
        cp "$f" "$input"
        check "$f" "$cli" "$input" -o "$work/out.bmp"
      fi
      rm -f "$work"/out.* "$work"/*.tmp
    done
  done
done
echo "cli-replay: $runs runs, $bad ended otherwise than with status 0 or 1"
[ $bad -eq 0 ]
