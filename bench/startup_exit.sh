#!/usr/bin/env bash
# The waits around QUILLX.exe's own start and end, under Wine: launch to the
# main window (beside a trivial windowed program), close to exit with tips
# off and after the Tip of the Day was shown and dismissed (each beside the
# aim of 300 ms), and opening a 12-megapixel JPEG, launch to its image
# window, beside a blank start (launch to the main window) of the same turn;
# the note gives one decode of the same file into fresh memory (a process of
# its own), what the open should add to the start. Builds nothing: run it
# after a build of the windows preset.
# Needs DISPLAY (e.g. Xvfb). It uses a prefix of its own (QX_BENCH_PREFIX,
# default build/bench-prefix, made on first use) whose program settings are
# those of a second start (the user level chosen), and warms it with a first,
# unmeasured run of each program.
# Usage: bench/startup_exit.sh [turns]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$root/build/windows/bin
runs=${1:-5}
aim_exit_ms=300
export WINEPREFIX=${QX_BENCH_PREFIX:-$root/build/bench-prefix}
source "$root/scripts/wine-env"
: "${DISPLAY:?needs a display (Xvfb)}"
for f in QUILLX.exe bench_startup_probe_win.exe bench_trivial_window_win.exe bench_decode_probe_win.exe; do
  [ -f "$bin/$f" ] || { echo "missing $bin/$f: build the windows preset first" >&2; exit 1; }
done
wine_prefix_ready
"$wineserver_bin" -p >/dev/null 2>&1 </dev/null || true
work=$(mktemp -d)
trap '"$wineserver_bin" -k >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
key='HKCU\Software\Brenmor\QX\Preferences'
# The first start ever asks for the user level; later starts do not.
"$root/scripts/wine-run" reg add "$key" /v Level /t REG_DWORD /d 1 /f >/dev/null 2>&1 </dev/null
tips() {  # on|off: the Tip of the Day at the next start
  "$root/scripts/wine-run" reg add "$key" /v ShowTOD /t REG_DWORD /d "$([ "$1" = on ] && echo 1 || echo 0)" /f \
    >/dev/null 2>&1 </dev/null
}
winpath() { echo "Z:${1//\//\\}"; }

# A camera's JPEG: the photo-like picture, 4:2:0, quality 85.
"$root/scripts/wine-run" "$bin/bench_decode_probe_win.exe" --make "$(winpath "$work/photo.bmp")" >/dev/null 2>&1 </dev/null ||
  { echo "cannot write the photo" >&2; exit 1; }
/usr/bin/convert "$work/photo.bmp" -quality 85 -sampling-factor 2x2 "$work/photo.jpg"
rm -f "$work/photo.bmp"
photo=$(winpath "$work/photo.jpg")

# One run of the probe; prints "<launch ms> <exit ms>".
measure() {
  "$root/scripts/wine-run" "$bin/bench_startup_probe_win.exe" "$@" 2>/dev/null </dev/null | tr -d '\r' |
    awk '/^launch-to-window/ {l=$2} /^close-to-exit/ {e=$2} END {if (l == "" || e == "") exit 1; print l, e}'
}
decode() {
  "$root/scripts/wine-run" "$bin/bench_decode_probe_win.exe" "$photo" 2>/dev/null </dev/null | tr -d '\r' |
    awk '/^decode/ {d=$2} END {if (d == "") exit 1; print d}'
}
quillx_off() { tips off && measure "$bin/QUILLX.exe" TMainForm; }
quillx_tip() { tips on && measure --dismiss "Tip of the Day" "$bin/QUILLX.exe" TMainForm; }
quillx_open() { tips off && measure --close TMainForm "$bin/QUILLX.exe" TImageForm "$photo"; }
trivial() { measure "$bin/bench_trivial_window_win.exe" QxTrivialWindow; }

# One untimed run of each, then the turns; each figure is its own whole
# process, nothing is subtracted. Prints table lines as the other benchmarks do.
for f in quillx_off quillx_tip quillx_open trivial decode; do
  $f >/dev/null || { echo "the untimed run of $f failed" >&2; exit 1; }
done
# The open right after the blank start: the pair shares the machine's state.
results=$(for _ in $(seq "$runs"); do
  o=$(quillx_off) || { echo "the probe failed for QUILLX.exe, tips off" >&2; exit 1; }
  w=$(quillx_open) || { echo "the probe failed for QUILLX.exe opening a JPEG" >&2; exit 1; }
  t=$(quillx_tip) || { echo "the probe failed for QUILLX.exe after a tip" >&2; exit 1; }
  v=$(trivial) || { echo "the probe failed for the trivial window" >&2; exit 1; }
  d=$(decode) || { echo "the decode probe failed" >&2; exit 1; }
  echo "$o $t $w $v $d $aim_exit_ms"
done) || exit 1
tips on
# Columns: 1-2 tips off launch, exit; 3-4 after a tip; 5-6 open a JPEG;
# 7-8 trivial window; 9 one decode; 10 the exit aim.
row() {  # what, our column, peer column, peer name, note
  awk -v what="$1" -v a="$2" -v b="$3" -v peer="$4" -v note="$5" '
    { o = $a; p = $b; r = o / (p > 0 ? p : 1)
      if (NR == 1 || o < omin) omin = o; if (NR == 1 || o > omax) omax = o
      if (NR == 1 || p < pmin) pmin = p; if (NR == 1 || p > pmax) pmax = p
      if (NR == 1 || r < rmin) rmin = r; if (NR == 1 || r > rmax) rmax = r }
    END { printf "TABLE|startup|%s|%.1f|%.1f|%s|%.1f|%.1f|%.3f|%.3f|%s\n", what, omin, omax, peer, pmin, pmax, rmin, rmax, note }'
}
row "QUILLX.exe launch to window, tips off" 1 7 "trivial window" "whole processes under Wine" <<<"$results"
row "QUILLX.exe close to exit, tips off" 2 10 "aim" "whole process under Wine; ratio above 1 misses the aim" <<<"$results"
row "QUILLX.exe close to exit, tip shown and dismissed" 4 10 "aim" "whole process under Wine; ratio above 1 misses the aim" <<<"$results"
decode=$(awk '{ if (NR == 1 || $9 < lo) lo = $9; if (NR == 1 || $9 > hi) hi = $9 }
  END { printf "%.0f-%.0f", lo, hi }' <<<"$results")
row "QUILLX.exe opening a 12 MP JPEG, launch to image window" 5 1 "blank start, launch to window" \
  "4000 x 3000, 4:2:0, q85; whole processes under Wine, the same turns; one decode $decode ms" <<<"$results"
