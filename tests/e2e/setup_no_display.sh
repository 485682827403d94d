#!/usr/bin/env bash
# A silent Setup started where there is no display installs without its
# progress window, as the uninstaller works, and says so in its log; the
# uninstaller, also without a display, takes everything away again.
#   setup_no_display.sh DIST_FOLDER
set -u
dist=$1
wine_run="$QX_SOURCE_DIR/scripts/wine-run"
prefix=${WINEPREFIX:-$QX_SOURCE_DIR/build/wineprefix}
user=$(ls "$prefix/drive_c/users" | grep -v -x Public | head -1)
temp="$prefix/drive_c/users/$user/Temp"
name="qxnodisplay-$$"
app_win="C:\\users\\$user\\Temp\\$name\\Quillix"
app="$temp/$name/Quillix"
log="$temp/Quillix Setup.log"
cleanup() { rm -rf "${temp:?}/$name"; }
trap cleanup EXIT
failed=0
fail() { echo "FAILED: $*"; failed=1; }

rm -f "$log"
env -u DISPLAY -u WAYLAND_DISPLAY timeout 240 "$wine_run" "$dist/Setup.exe" "/DIR=$app_win" \
  /GROUP=QuillixNoDisplayTest /SILENT </dev/null >/dev/null 2>&1
rc=$?
echo "Setup exit code $rc"
[ "$rc" -eq 0 ] || fail "Setup without a display exited with $rc"
grep -q "installing without one" "$log" || fail "the log does not say that no progress window was made"
grep -q "Installed (exit code 0)." "$log" || fail "the log has no closing line"
for file in QUILLX.exe QGFX.dll English.lng unins000.exe unins000.dat; do
  [ -f "$app/$file" ] || fail "$file was not installed"
done
cat "$log"

env -u DISPLAY -u WAYLAND_DISPLAY timeout 240 "$wine_run" "$app_win\\unins000.exe" /SILENT </dev/null >/dev/null 2>&1
rc=$?
echo "uninstaller exit code $rc"
[ "$rc" -eq 0 ] || fail "the uninstaller without a display exited with $rc"
for _ in $(seq 600); do [ -d "$app" ] || break; sleep 0.2; done
[ -d "$app" ] && fail "the uninstaller left $(ls "$app" | tr '\n' ' ')"
rm -f "$log"
exit $failed
