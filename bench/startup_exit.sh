#!/usr/bin/env bash
# Start-up and exit times of QUILLX.exe beside a trivial windowed program,
# under Wine. Builds nothing: run it after a build of the windows preset.
# Needs DISPLAY (e.g. Xvfb). It uses a prefix of its own (QX_BENCH_PREFIX,
# default build/bench-prefix, made on first use) whose program settings are
# those of a second start (the user level chosen), and warms it with a first,
# unmeasured run of each program.
# Usage: bench/startup_exit.sh [turns]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$root/build/windows/bin
runs=${1:-5}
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

# One untimed run of each, then five turns; each figure is its own whole
# process, nothing is subtracted. Prints table lines as the other benchmarks do.
measure "$bin/QUILLX.exe" TMainForm >/dev/null || { echo "the probe failed for QUILLX.exe" >&2; exit 1; }
measure "$bin/bench_trivial_window_win.exe" QxTrivialWindow >/dev/null || { echo "the probe failed for the trivial window" >&2; exit 1; }
results=$(for _ in $(seq "$runs"); do
  q=$(measure "$bin/QUILLX.exe" TMainForm) || { echo "the probe failed for QUILLX.exe" >&2; exit 1; }
  t=$(measure "$bin/bench_trivial_window_win.exe" QxTrivialWindow) || { echo "the probe failed for the trivial window" >&2; exit 1; }
  echo "$q $t"
done) || exit 1
# Columns: QUILLX launch, exit, trivial launch, exit.
row() {
  awk -v what="$1" -v a="$2" -v b="$3" '
    { o = $a; p = $b; r = o / (p > 0 ? p : 1)
      if (NR == 1 || o < omin) omin = o; if (NR == 1 || o > omax) omax = o
      if (NR == 1 || p < pmin) pmin = p; if (NR == 1 || p > pmax) pmax = p
      if (NR == 1 || r < rmin) rmin = r; if (NR == 1 || r > rmax) rmax = r }
    END { printf "TABLE|startup|%s|%.1f|%.1f|trivial window|%.1f|%.1f|%.3f|%.3f|whole processes under Wine\n", what, omin, omax, pmin, pmax, rmin, rmax }'
}
row "QUILLX.exe launch to window" 1 3 <<<"$results"
row "QUILLX.exe close to exit" 2 4 <<<"$results"
