#!/usr/bin/env bash
# Start-up and exit times of QUILLX.exe beside a trivial windowed program,
# under Wine. Builds nothing: run it after a build of the windows preset.
# Needs DISPLAY (e.g. Xvfb). It uses a prefix of its own (QX_BENCH_PREFIX,
# default build/bench-prefix, made on first use) whose program settings are
# those of a second start (the user level chosen), and warms it with a first,
# unmeasured run of each program.
# Usage: bench/startup_exit.sh [runs]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$root/build/windows/bin
runs=${1:-3}
export WINEPREFIX=${QX_BENCH_PREFIX:-$root/build/bench-prefix}
source "$root/scripts/wine-env"
: "${DISPLAY:?needs a display (Xvfb)}"
for f in QUILLX.exe bench_startup_probe_win.exe bench_trivial_window_win.exe; do
  [ -f "$bin/$f" ] || { echo "missing $bin/$f: build the windows preset first" >&2; exit 1; }
done
wine_prefix_ready
"$wineserver_bin" -p >/dev/null 2>&1 </dev/null || true
trap '"$wineserver_bin" -k >/dev/null 2>&1 || true' EXIT
# The first start ever asks for the user level; later starts do not.
"$root/scripts/wine-run" reg add 'HKCU\Software\Brenmor\QX\Preferences' /v Level /t REG_DWORD /d 1 /f >/dev/null 2>&1 </dev/null

# One run of the probe; prints "<launch ms> <exit ms>".
measure() {
  "$root/scripts/wine-run" "$bin/bench_startup_probe_win.exe" "$@" 2>/dev/null | tr -d '\r' |
    awk '/^launch-to-window/ {l=$2} /^close-to-exit/ {e=$2} END {if (l == "" || e == "") exit 1; print l, e}'
}

# Medians of launch and exit times over the runs, after a warming run.
median() { sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
series() {
  measure "$@" >/dev/null || { echo "the probe failed for $1" >&2; exit 1; }
  local results
  results=$(for _ in $(seq "$runs"); do measure "$@" || { echo "the probe failed for $1" >&2; exit 1; }; done)
  echo "$(cut -d' ' -f1 <<<"$results" | median) $(cut -d' ' -f2 <<<"$results" | median)"
}

read -r quillx_start quillx_exit < <(series "$bin/QUILLX.exe" TMainForm)
read -r trivial_start trivial_exit < <(series "$bin/bench_trivial_window_win.exe" QxTrivialWindow)
printf "%-22s %10s %10s\n" "" "start ms" "exit ms"
printf "%-22s %10s %10s\n" "QUILLX.exe" "$quillx_start" "$quillx_exit"
printf "%-22s %10s %10s\n" "trivial window" "$trivial_start" "$trivial_exit"
awk -v a="$quillx_start" -v b="$trivial_start" -v c="$quillx_exit" -v d="$trivial_exit" \
  'BEGIN {printf "%-22s %10.1f %10.1f\n", "ratio", a / (b > 0 ? b : 1), c / (d > 0 ? d : 1)}'
