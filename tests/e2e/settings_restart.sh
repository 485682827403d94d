#!/usr/bin/env bash
# Settings survive a restart, as a new user meets them: the first start asks
# the user level, the main window is moved and the program closed; the second
# start finds the window where it was and asks nothing. The prefix's own
# settings key is put aside first and restored afterwards.
set -u
quillx=$1 probe=$2
wine_run="$QX_SOURCE_DIR/scripts/wine-run"
: "${DISPLAY:?the test needs the X display that scripts/test starts}"
source "$(dirname "$0")/keep_settings.sh"
"$wine_run" reg delete "$key" /f >/dev/null 2>&1 </dev/null

source "$(dirname "$0")/probe_run.sh"

status=0
run place 211 157 || status=1
prefs=$("$wine_run" reg query "$key\\Preferences" 2>/dev/null </dev/null | tr -d '\r')
placement=$("$wine_run" reg query "$key\\MainForm" 2>/dev/null </dev/null | tr -d '\r')
echo "$placement"
for value in Level Palette MRUFiles UndoDir UndoMem UndoDisk ShowTOD BrushDir; do
  grep -q "^ *$value " <<<"$prefs" || { echo "FAILED: \"$value\" was not written at shutdown"; status=1; }
done
grep -q '^ *Language ' <<<"$prefs" && { echo "FAILED: shutdown wrote \"Language\""; status=1; }
grep -Eq '^ *Level +REG_DWORD +0x0*1$' <<<"$prefs" || { echo "FAILED: the answer Expert is stored as Level 1"; status=1; }
grep -Eq '^ *Left +REG_DWORD +0x0*d3$' <<<"$placement" || { echo "FAILED: Left 211 is stored"; status=1; }
run placed 211 157 || status=1
exit $status
