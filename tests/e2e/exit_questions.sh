#!/usr/bin/env bash
# File > Exit with three changed pictures, answered from the keyboard: No,
# Cancel stops on the second and keeps the program; the next Exit asks about
# the two left, and Yes (saved), No ends the program. The pen's white stroke
# on the grey is in the file saved and in no other; no swap file is left. The prefix's own settings key
# is put aside first and restored afterwards.
set -u
quillx=$1 probe=$2
source "$(dirname "$0")/swap_settings.sh"
# Every stroke's undo state goes to a swap file: the probe sees the stroke land.
swap_file_settings

a=$(win "$work/a.bmp") b=$(win "$work/b.bmp") c=$(win "$work/c.bmp")
"$wine_run" "$probe" make "$a" "$b" "$c" </dev/null || exit 1
"$wine_run" "$quillx" "$a" "$b" "$c" >/dev/null 2>&1 </dev/null &
app=$!
status=0
"$wine_run" "$probe" exit "$undo" NC YN </dev/null || status=1
for _ in $(seq 300); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$app" 2>/dev/null; then
  echo "FAILED: QUILLX.exe did not exit after the questions of the last Exit were answered"
  kill "$app"
  status=1
fi
wait "$app" 2>/dev/null
# The stroke is white on grey; the view's zoom decides where it lands.
count() { "$wine_run" "$probe" count "$1" "$2" </dev/null | tr -d '\r'; }
white=$(count "$b" ffffff) grey=$(count "$b" 808080)
[ "${white:-0}" -gt 0 ] && [ "${grey:-0}" -gt 0 ] ||
  { echo "FAILED: b.bmp, saved, holds $white white and $grey grey pixels: the stroke on the grey is not in it"; status=1; }
for f in "$a" "$c"; do
  white=$(count "$f" ffffff)
  [ "$white" = 0 ] || { echo "FAILED: $f, not saved, holds $white white pixels"; status=1; }
done
left=$(ls -A "$work/undo")
[ -z "$left" ] || { echo "FAILED: swap files are left after Exit: $left"; status=1; }
exit $status
