#!/usr/bin/env bash
# scripts/run started on a finished build builds only what the program lacks
# (here a tip file taken away), shows the build's progress, honours QX_JOBS and
# starts the program from the build's bin folder as Setup installs it: test
# components that an earlier run put into "Comps" go, a user's own file there
# and the build's test components in their own folder stay. It runs in the
# tests' prefix; the script's log and the "Comps" folder are put back after.
set -u
quillx=$1 probe=$2
src=${QX_SOURCE_DIR:?set by ctest}
wine_run="$src/scripts/wine-run"
bin=$(dirname "$quillx")
: "${DISPLAY:?the test needs the X display that scripts/test starts}"
: "${WINEPREFIX:?the test runs scripts/run in the tests own prefix, which scripts/test sets}"

kept=$(mktemp -d)
log="$src/build-windows.log"
had_log=0 had_comps=0
[ -f "$log" ] && cp "$log" "$kept/build-windows.log" && had_log=1
[ -d "$bin/Comps" ] && cp -a "$bin/Comps" "$kept/Comps" && had_comps=1
cp "$bin/English.tip" "$kept/English.tip" || { rm -rf "$kept"; exit 1; }
restore() {
  [ -f "$bin/English.tip" ] || cp "$kept/English.tip" "$bin/English.tip"
  rm -rf "$bin/Comps"
  [ "$had_comps" = 1 ] && cp -a "$kept/Comps" "$bin/Comps"
  [ "$had_log" = 1 ] && cp "$kept/build-windows.log" "$log"
  rm -rf "$kept"
}
trap restore EXIT

mkdir -p "$bin/Comps/photo effects"
cp "$bin/testcomps/fill.qxc" "$bin/Comps/" || exit 1
cp "$bin/testcomps/photo effects/iconbrush.qxc" "$bin/Comps/photo effects/" || exit 1
echo "the user's own" >"$bin/Comps/notes.txt"
rm -f "$bin/English.tip"

QX_JOBS=1 "$src/scripts/run" >"$kept/run.out" 2>&1 </dev/null &
run=$!
"$wine_run" "$probe" close </dev/null
probe_rc=$?
for _ in $(seq 300); do kill -0 "$run" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$run" 2>/dev/null; then
  echo "FAILED: scripts/run did not end after the main window was closed"
  kill "$run"
fi
wait "$run"
run_rc=$?

fail=0
check() {  # condition text, what it means
  if ! eval "$1"; then echo "FAILED: $2"; fail=1; fi
}
check '[ $probe_rc -eq 0 ]' "the program started by scripts/run showed its main window"
check '[ $run_rc -eq 0 ]' "scripts/run ended with the program's exit code 0 (it was $run_rc)"
check 'grep -q "(1 jobs;" "$kept/run.out"' "scripts/run builds with QX_JOBS jobs"
steps=$(grep -E '^\[[0-9]+/[0-9]+\] ' "$kept/run.out" | grep -v 'Re-checking globbed directories')
check '[ "$steps" = "[1/1] Copying English.tip" ]' "the build's one step is shown and nothing else is built (steps: $steps)"
check '[ -f "$bin/English.tip" ]' "the program's tip file is made again"
check 'grep -q "Copying English.tip" "$log"' "the full log goes to build-windows.log"
check '[ -z "$(find "$bin/Comps" -name "*.qxc")" ]' "no test component is left in the program's Comps folder"
check '[ -f "$bin/Comps/notes.txt" ]' "a file of the user's in Comps stays"
check '[ -f "$bin/testcomps/fill.qxc" ]' "the test components stay in their own folder"
[ $fail -eq 0 ] || { echo "scripts/run said:"; tail -n 20 "$kept/run.out"; }
exit $fail
