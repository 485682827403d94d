#!/usr/bin/env bash
# The end of the user's session with three changed pictures and a turned
# brush, their undo states in swap files, run twice through the program's
# message loop:
#   end     the questions come at the query (Cancel answers "not now", No
#           lets the session end) and close nothing; a refused end keeps
#           every picture; at the end nothing more is asked;
#   forced  the custom filter's window is open, so the query answers "not
#           now" without asking; the system ends the session all the same,
#           and each changed picture is asked about;
#   unasked the system ends the session without a query; nobody answers the
#           question that follows, and the system ends the program once its
#           wait has run out: the swap files and the settings must be done
#           by then (the language's temporary file is removed only after the
#           questions).
# After each end the settings are written (the main window's new place among
# them) and the undo swap files and the language's temporary file are gone.
# The prefix's own settings key is put aside first and restored afterwards.
set -u
quillx=$1 probe=$2
source "$(dirname "$0")/swap_settings.sh"
a=$(win "$work/a.bmp") b=$(win "$work/b.bmp") c=$(win "$work/c.bmp")
"$wine_run" "$probe" make "$a" "$b" "$c" </dev/null || exit 1
status=0

run_session() {  # mode, main window's X and Y
  local mode=$1 x=$2 y=$3
  echo "== $mode"
  # An expert who keeps no undo state in memory and paints red on the white
  # pictures: every stroke changes its picture and its state is a swap file.
  swap_file_settings
  "$wine_run" reg add "$prefs" /v DrawCol /t REG_DWORD /d 0xFF0000 /f >/dev/null 2>&1 </dev/null

  local temps_before temps_during after placement stored left app name value
  temps_before=$("$wine_run" "$probe" temps </dev/null | tr -d '\r' | sort)
  "$wine_run" "$quillx" "$a" "$b" "$c" >/dev/null 2>&1 </dev/null &
  app=$!
  "$wine_run" "$probe" "$mode" "$undo" "$x" "$y" </dev/null >"$work/probe.txt" || status=1
  tr -d '\r' <"$work/probe.txt" | grep -v '^running-temp '
  temps_during=$(comm -13 <(echo "$temps_before") <(tr -d '\r' <"$work/probe.txt" | sed -n 's/^running-temp //p' | sort))
  [ -n "$temps_during" ] || { echo "FAILED: no language file of the program was seen in the temporary folder"; status=1; }
  for _ in $(seq 300); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$app" 2>/dev/null; then
    echo "FAILED: QUILLX.exe was still running after the end of the session"
    kill "$app"
    status=1
  fi
  wait "$app" 2>/dev/null

  placement=$("$wine_run" reg query "$key\\MainForm" 2>/dev/null </dev/null | tr -d '\r')
  stored=$("$wine_run" reg query "$prefs" 2>/dev/null </dev/null | tr -d '\r')
  echo "$placement"
  grep -Eq "^ *Left +REG_DWORD +0x0*$(printf %x "$x")\$" <<<"$placement" || { echo "FAILED: the window's place (Left $x) was not saved"; status=1; }
  grep -Eq "^ *Top +REG_DWORD +0x0*$(printf %x "$y")\$" <<<"$placement" || { echo "FAILED: the window's place (Top $y) was not saved"; status=1; }
  for value in Palette MRUFiles UndoDisk BrushDir; do
    grep -q "^ *$value " <<<"$stored" || { echo "FAILED: \"$value\" was not written at the end of the session"; status=1; }
  done
  left=$(ls -A "$work/undo")
  [ -z "$left" ] || { echo "FAILED: swap files are left: $left"; rm -f "$work/undo"/*; status=1; }
  after=$("$wine_run" "$probe" temps </dev/null | tr -d '\r' | sort)
  for name in $temps_during; do
    if [ "$mode" = unasked ]; then
      "$wine_run" cmd /c del "%TEMP%\\$name" >/dev/null 2>&1 </dev/null
    else
      grep -qx "$name" <<<"$after" && { echo "FAILED: the language's temporary file $name is left"; status=1; }
    fi
  done
}

run_session end 233 171
run_session forced 197 143
run_session unasked 211 157
exit $status
