#!/usr/bin/env bash
# QUILLX.exe opens a PNG named on its command line; File > Save As, answered
# in the system's save dialog, writes a BMP with the same pixels.
set -u
quillx=$1 probe=$2
wine_run="$QX_SOURCE_DIR/scripts/wine-run"
: "${DISPLAY:?the test needs the X display that scripts/test starts}"

# The program keeps its recent files under its settings key: put it back afterwards.
source "$(dirname "$0")/keep_settings.sh"
png=$(win "$work/source.png") bmp=$(win "$work/saved.bmp")

"$wine_run" "$probe" make "$png" </dev/null || exit 1
"$wine_run" "$quillx" "$png" >/dev/null 2>&1 </dev/null &
app=$!
"$wine_run" "$probe" saveas "$bmp" </dev/null
probe_rc=$?
for _ in $(seq 300); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$app" 2>/dev/null; then
  echo "FAILED: QUILLX.exe did not exit after its main window was closed"
  kill "$app"
  exit 1
fi
wait "$app"
[ "$probe_rc" -eq 0 ] || exit 1
"$wine_run" "$probe" compare "$png" "$bmp" </dev/null
