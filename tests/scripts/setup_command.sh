#!/usr/bin/env bash
# The install command of the README, run as a user runs it: "scripts/run setup"
# builds Setup with its setup data and starts it (silent here, with a folder
# of the test's own). It makes a Wine prefix of its own, saying so first.
set -u
src=${QX_SOURCE_DIR:?set by ctest}
fail=0

work=$(mktemp -d "$src/build/setup-command.XXXXXX")
export WINEPREFIX=$work/prefix
source "$src/scripts/wine-env"
# The run writes its build log where the suite's own build left one.
log=$src/build-windows.log
[ -f "$log" ] && cp "$log" "$work/build-windows.log"
cleanup() {
  "$wineserver_bin" -k >/dev/null 2>&1 || true
  "$wineserver_bin" -w >/dev/null 2>&1 || true
  [ -f "$work/build-windows.log" ] && cp "$work/build-windows.log" "$log"
  rm -rf "$work"
}
trap cleanup EXIT

out=$("$src/scripts/run" setup /SILENT '/DIR=C:\Quillix Command Test' '/GROUP=Quillix Command Test' 2>&1 </dev/null)
status=$?
if [ $status -ne 0 ]; then
  echo "scripts/run setup ended with $status:"
  tail -n 20 <<<"$out"
  fail=1
fi
installed="$WINEPREFIX/drive_c/Quillix Command Test"
for f in QUILLX.exe QGFX.dll unins000.exe; do
  [ -f "$installed/$f" ] || { echo "Setup did not install $f"; fail=1; }
done
# The line comes before Wine makes the prefix, after the build.
lines=$(grep -E "^run: (building|preparing)" <<<"$out")
expected=$'run: building Quillix and its Setup\nrun: preparing Wine\'s prefix, once, about 15 s'
[ "$(sed 's/ (.*//' <<<"$lines")" = "$expected" ] ||
  { echo "the run said, in this order:"; echo "$lines"; fail=1; }
[ $fail -eq 0 ] && echo "scripts/run setup: built, said so, made the prefix and installed"
exit $fail
