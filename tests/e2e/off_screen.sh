#!/usr/bin/env bash
# Settings left by another screen layout never put the program out of reach:
# the main window stored on a monitor that is gone, a toolbar stored in a dock
# this version does not have, floating bars off the screen or over the menu.
# The program starts on screen, with the Standard bar in its dock, and stores
# that when it closes. The prefix's own settings key is put aside first and
# restored afterwards.
set -u
quillx=$1 probe=$2
wine_run="$QX_SOURCE_DIR/scripts/wine-run"
: "${DISPLAY:?the test needs the X display that scripts/test starts}"
source "$(dirname "$0")/keep_settings.sh"

reg_add() {  # key value type data
  "$wine_run" reg add "$key\\$1" /v "$2" /t "$3" /d "$4" /f >/dev/null 2>&1 </dev/null
}
# MainForm's Left and Top, and each bar: dock, float left, float top.
store() {
  "$wine_run" reg delete "$key" /f >/dev/null 2>&1 </dev/null
  reg_add MainForm Left REG_DWORD "$1"
  reg_add MainForm Top REG_DWORD "$2"
  reg_add MainForm Maximized REG_DWORD 0
  # No question, no tip, and the Tools and Palette bars left floating.
  reg_add Preferences Level REG_DWORD 1
  reg_add Preferences ShowTOD REG_DWORD 0
  reg_add Preferences AlwaysDock REG_DWORD 0
  shift 2
  for bar in Funcbar Toolbar Palettebar; do
    reg_add "Toolbars\\$bar" Rev REG_DWORD 2000
    reg_add "Toolbars\\$bar" Visible REG_DWORD 1
    reg_add "Toolbars\\$bar" DockedTo REG_SZ "$1"
    reg_add "Toolbars\\$bar" DockRow REG_DWORD 0
    reg_add "Toolbars\\$bar" DockPos REG_DWORD 0
    reg_add "Toolbars\\$bar" FloatLeft REG_DWORD "$2"
    reg_add "Toolbars\\$bar" FloatTop REG_DWORD "$3"
    shift 3
  done
}

source "$(dirname "$0")/probe_run.sh"

value() {  # key value: the stored data as the registry tool prints it
  "$wine_run" reg query "$key\\$1" /v "$2" 2>/dev/null </dev/null | tr -d '\r' | awk -v v="$2" '$1 == v { print $3 }'
}

status=0
# Another machine's layout: a monitor at (5000, 4000) that is gone, a dock
# that does not exist, bars far off every side. (Negative numbers as the
# registry tool takes a REG_DWORD: their 32-bit pattern.) The Tools bar,
# pulled in at the top right, lands on the strip's menu there.
echo "== stored off every screen"
store 5000 4000  NoSuchDock 5000 4000  '' 5000 4294963296  '' 4294964296 2000
run reachable || status=1
docked=$(value 'Toolbars\Funcbar' DockedTo)
[ "$docked" = FuncDock ] || { echo "FAILED: the Standard bar is stored in \"$docked\", not FuncDock"; status=1; }
left=$(( $(value MainForm Left) )) top=$(( $(value MainForm Top) ))
echo "stored main window at ($left, $top)"
(( left >= 0 && left < 1280 && top >= 0 && top < 1024 )) || { echo "FAILED: the stored place is off the screen"; status=1; }

# The strip where the user left it, a bar over its caption and menu, one
# where the user put it: the strip and that bar stay, the other moves clear.
echo "== a bar over the menu"
store 300 200  Gone 300 210  '' 320 190  '' 1100 400
run reachable main=300,200 Palette=1100,400 || status=1

# Two bars stored at the same place off the screen land side by side.
echo "== two bars at one place off the screen"
store 300 200  FuncDock 0 0  '' 5000 4000  '' 5000 4000
run reachable main=300,200 || status=1
exit $status
