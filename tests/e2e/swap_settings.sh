# Sourced by the end-to-end tests of the undo swap files, after quillx and
# probe are set: the prefix's settings kept as keep_settings.sh keeps them, an
# undo folder in the work folder, and settings under which every stroke's
# undo state goes to a swap file.
wine_run="$QX_SOURCE_DIR/scripts/wine-run"
: "${DISPLAY:?the test needs the X display that scripts/test starts}"
source "$(dirname "$0")/keep_settings.sh"
mkdir -p "$work/undo"
undo="$(win "$work/undo")\\"
prefs="$key\\Preferences"
# Fresh settings of an expert who keeps no undo state in memory.
swap_file_settings() {
  "$wine_run" reg delete "$key" /f >/dev/null 2>&1 </dev/null
  "$wine_run" reg add "$prefs" /v Level /t REG_DWORD /d 1 /f >/dev/null 2>&1 </dev/null
  "$wine_run" reg add "$prefs" /v ShowTOD /t REG_DWORD /d 0 /f >/dev/null 2>&1 </dev/null
  "$wine_run" reg add "$prefs" /v UndoMem /t REG_DWORD /d 0 /f >/dev/null 2>&1 </dev/null
  "$wine_run" reg add "$prefs" /v UndoDir /t REG_SZ /d "$undo" /f >/dev/null 2>&1 </dev/null
}
