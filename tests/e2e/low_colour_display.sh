#!/usr/bin/env bash
# On a display of 8 bits per pixel QUILLX.exe shows the depth warning, makes
# no main window, and exits with code 0 once the warning is dismissed.
set -u
quillx=$1 probe=$2
wine_run="$QX_SOURCE_DIR/scripts/wine-run"

display=$(( 500 + RANDOM % 400 ))
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1024x768x8 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
app=""
cleanup() {
  [ -n "$app" ] && kill "$app" 2>/dev/null
  kill "$xvfb" 2>/dev/null
}
trap cleanup EXIT
export DISPLAY=":$display"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

"$wine_run" "$quillx" >/dev/null 2>&1 </dev/null &
app=$!
"$wine_run" "$probe" warning </dev/null
probe_rc=$?
for _ in $(seq 300); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$app" 2>/dev/null; then
  echo "FAILED: QUILLX.exe did not exit after the warning"
  exit 1
fi
wait "$app"
app_rc=$?
app=""
echo "QUILLX.exe exit code $app_rc"
[ "$probe_rc" -eq 0 ] && [ "$app_rc" -eq 0 ]
