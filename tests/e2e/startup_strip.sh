#!/usr/bin/env bash
# QUILLX.exe starts on the 24-bit display, shows its strip with the rule's
# width and its two floating bars, and exits with code 0 when its main window
# is closed.
set -u
quillx=$1 probe=$2
wine_run="$QX_SOURCE_DIR/scripts/wine-run"
: "${DISPLAY:?the test needs the X display that scripts/test starts}"

"$wine_run" "$quillx" >/dev/null 2>&1 </dev/null &
app=$!
"$wine_run" "$probe" strip </dev/null
probe_rc=$?
for _ in $(seq 300); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$app" 2>/dev/null; then
  echo "FAILED: QUILLX.exe did not exit after its main window was closed"
  kill "$app"
  exit 1
fi
wait "$app"
app_rc=$?
echo "QUILLX.exe exit code $app_rc"
[ "$probe_rc" -eq 0 ] && [ "$app_rc" -eq 0 ]
