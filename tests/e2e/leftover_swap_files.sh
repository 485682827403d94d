#!/usr/bin/env bash
# Swap files of a run that did not end cleanly: copies of QUILLX.exe paint a
# picture with no undo state kept in memory, one copy is ended from outside
# as the task manager ends it, and the start of the next copy removes that
# copy's files but keeps those of the copy that still runs. The undo folder
# also holds a user's files, and an earlier build's file from before the
# system started; the user's files stay, and the next start removes the
# earlier build's. The prefix's own settings key is put aside first and
# restored afterwards.
set -u
quillx=$1 probe=$2
source "$(dirname "$0")/swap_settings.sh"
picture=$(win "$work/a.bmp")
"$wine_run" "$probe" make "$picture" </dev/null || exit 1
status=0

swap_file_settings

# A user's files, one named as the program names its swap files; they all stay.
echo "notes" >"$work/undo/QXnotes.txt"
printf 'QX' >"$work/undo/QX20240101"
cp "$work/a.bmp" "$work/undo/picture.bmp"

"$wine_run" "$probe" leftovers "$undo" "$(win "$quillx")" "$picture" </dev/null >"$work/probe.txt" || status=1
tr -d '\r' <"$work/probe.txt"

# The copies left running were ended from outside as well: one more start
# clears the folder of every swap file, an earlier build's from before the
# system started among them, and keeps the user's files.
python3 - "$work/undo/QX123456789" <<'PY'
import struct, sys
with open(sys.argv[1], "wb") as f:
    f.write(struct.pack("<ii", 2, 1) + bytes(288) + bytes(8))
PY
touch -d '2001-01-01' "$work/undo/QX123456789"
"$wine_run" "$probe" leftovers-start "$(win "$quillx")" "$picture" </dev/null || status=1
left=$(ls "$work/undo" | sort | tr '\n' ' ')
echo "undo folder after the last start: $left"
[ "$left" = "QX20240101 QXnotes.txt picture.bmp " ] || { echo "FAILED: the folder should hold the user's three files only"; status=1; }
exit $status
