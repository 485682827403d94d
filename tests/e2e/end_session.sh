#!/usr/bin/env bash
# The end of the user's session with a changed picture: the main window asks
# about it, Cancel answers "not now" and No lets the session end; at its end
# the settings are written (the main window's new place among them) and the
# undo swap files and the language's temporary file are gone. The prefix's
# own settings key is put aside first and restored afterwards.
set -u
quillx=$1 probe=$2
wine_run="$QX_SOURCE_DIR/scripts/wine-run"
: "${DISPLAY:?the test needs the X display that scripts/test starts}"
source "$(dirname "$0")/keep_settings.sh"
mkdir -p "$work/undo"
"$wine_run" reg delete "$key" /f >/dev/null 2>&1 </dev/null
undo='Z:'"${work//\//\\}"'\undo\'
prefs="$key\\Preferences"
# An expert who keeps no undo state in memory: every stroke's state is a swap file.
"$wine_run" reg add "$prefs" /v Level /t REG_DWORD /d 1 /f >/dev/null 2>&1 </dev/null
"$wine_run" reg add "$prefs" /v ShowTOD /t REG_DWORD /d 0 /f >/dev/null 2>&1 </dev/null
"$wine_run" reg add "$prefs" /v UndoMem /t REG_DWORD /d 0 /f >/dev/null 2>&1 </dev/null
"$wine_run" reg add "$prefs" /v UndoDir /t REG_SZ /d "$undo" /f >/dev/null 2>&1 </dev/null

temps_before=$("$wine_run" "$probe" temps </dev/null | tr -d '\r' | sort)
"$wine_run" "$quillx" >/dev/null 2>&1 </dev/null &
app=$!
status=0
"$wine_run" "$probe" end "$undo" 233 171 </dev/null >"$work/probe.txt" || status=1
tr -d '\r' <"$work/probe.txt" | grep -v '^running-temp '
temps_during=$(comm -13 <(echo "$temps_before") <(tr -d '\r' <"$work/probe.txt" | sed -n 's/^running-temp //p' | sort))
[ -n "$temps_during" ] || { echo "FAILED: no language file of the program was seen in the temporary folder"; status=1; }
for _ in $(seq 300); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$app" 2>/dev/null; then
  # The system ends a process once it has answered the end of the session.
  echo "note: QUILLX.exe was still running after the end of the session"
  kill "$app"
fi
wait "$app" 2>/dev/null

placement=$("$wine_run" reg query "$key\\MainForm" 2>/dev/null </dev/null | tr -d '\r')
stored=$("$wine_run" reg query "$prefs" 2>/dev/null </dev/null | tr -d '\r')
echo "$placement"
grep -Eq '^ *Left +REG_DWORD +0x0*e9$' <<<"$placement" || { echo "FAILED: the window's place (Left 233) was not saved"; status=1; }
grep -Eq '^ *Top +REG_DWORD +0x0*ab$' <<<"$placement" || { echo "FAILED: the window's place (Top 171) was not saved"; status=1; }
for value in Palette MRUFiles UndoDisk BrushDir; do
  grep -q "^ *$value " <<<"$stored" || { echo "FAILED: \"$value\" was not written at the end of the session"; status=1; }
done
left=$(ls -A "$work/undo")
[ -z "$left" ] || { echo "FAILED: swap files are left: $left"; status=1; }
after=$("$wine_run" "$probe" temps </dev/null | tr -d '\r' | sort)
for name in $temps_during; do
  grep -qx "$name" <<<"$after" && { echo "FAILED: the language's temporary file $name is left"; status=1; }
done
exit $status
