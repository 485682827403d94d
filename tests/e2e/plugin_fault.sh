#!/usr/bin/env bash
# A faulting filter plug-in run from the menu is reported once and the
# program goes on: the picture is as before, the next command works, and a
# normal end asks about the changed picture and saves the settings changed in
# the run (the main window's place). The prefix's own settings key and the
# plug-in cache beside the program are put aside first and restored afterwards.
set -u
quillx=$1 probe=$2 filters=$3
wine_run="$QX_SOURCE_DIR/scripts/wine-run"
: "${DISPLAY:?the test needs the X display that scripts/test starts}"
key='HKCU\Software\Brenmor\QX'
cache="$(dirname "$quillx")/adobe.cch"

kept=$(mktemp -d)
had_key=0 had_cache=0
"$wine_run" reg export "$key" 'Z:'"$kept/qx.reg" >/dev/null 2>&1 </dev/null && had_key=1
[ -f "$cache" ] && cp "$cache" "$kept/adobe.cch" && had_cache=1
restore() {
  "$wine_run" reg delete "$key" /f >/dev/null 2>&1 </dev/null
  [ "$had_key" = 1 ] && "$wine_run" reg import 'Z:'"$kept/qx.reg" >/dev/null 2>&1 </dev/null
  rm -f "$cache"
  [ "$had_cache" = 1 ] && cp "$kept/adobe.cch" "$cache"
  rm -rf "$kept"
}
trap restore EXIT
"$wine_run" reg delete "$key" /f >/dev/null 2>&1 </dev/null

# The faulting filter alone in a folder of the test's own.
mkdir -p "$kept/plugins"
cp "$filters/adobe_fault.8bf" "$kept/plugins/" || exit 1
prefs="$key\\Preferences"
folder='Z:'$(sed 's|/|\\|g' <<<"$kept/plugins")
"$wine_run" reg add "$prefs" /v Level /t REG_DWORD /d 1 /f >/dev/null 2>&1 </dev/null
"$wine_run" reg add "$prefs" /v ShowTOD /t REG_DWORD /d 0 /f >/dev/null 2>&1 </dev/null
"$wine_run" reg add "$prefs" /v UseAdobe /t REG_DWORD /d 1 /f >/dev/null 2>&1 </dev/null
"$wine_run" reg add "$prefs" /v AdobeLoc /t REG_SZ /d "$folder" /f >/dev/null 2>&1 </dev/null

"$wine_run" "$quillx" >/dev/null 2>&1 </dev/null &
app=$!
"$wine_run" "$probe" 233 171 </dev/null
probe_rc=$?
for _ in $(seq 300); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$app" 2>/dev/null; then
  echo "FAILED: QUILLX.exe did not exit after its main window was closed"
  kill "$app"
  exit 1
fi
wait "$app"
app_rc=$?
status=0
[ "$probe_rc" -eq 0 ] || status=1
[ "$app_rc" -eq 0 ] || { echo "FAILED: QUILLX.exe ended with code $app_rc"; status=1; }
placement=$("$wine_run" reg query "$key\\MainForm" 2>/dev/null </dev/null | tr -d '\r')
echo "$placement"
grep -Eq '^ *Left +REG_DWORD +0x0*e9$' <<<"$placement" || { echo "FAILED: Left 233 is saved at the end"; status=1; }
grep -Eq '^ *Top +REG_DWORD +0x0*ab$' <<<"$placement" || { echo "FAILED: Top 171 is saved at the end"; status=1; }
exit $status
