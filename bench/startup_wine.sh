#!/usr/bin/env bash
# Start-up of the Windows program under wine against a trivial Win32 program, side by side:
#
#   bench/startup_wine.sh [rounds] [more programs...]      (default 20 rounds)
#
# start_watch.exe starts each program in turn (one uncounted round first) and times it from
# CreateProcess to its first idle moment, when its windows are made, shown and painted once
# (WaitForInputIdle). Programs are taken from build/windows, under the prefix in WINEPREFIX;
# further ones (an older build of the program, say) are timed in the same rounds.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$here/.."
rounds="${1:-20}"
[ $# -gt 0 ] && shift
. "$root/scripts/env.sh"
wineserver -p >/dev/null 2>&1 || true
wine cmd /c exit 0 >/dev/null 2>&1
cd "$root/build/windows"
wine start_watch.exe "$rounds" trivial_window.exe Ondrelle.exe "$@"
wineserver -k >/dev/null 2>&1 || true
