#!/usr/bin/env bash
# The converter on files it must refuse: a message naming the reason and a
# failing exit status, never an abort; a readable file still converts.
# Usage: qxconvert_refusals.sh <qxconvert>
set -uo pipefail
convert=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
status=0

gif() {  # width and height as little-endian escapes, file
  printf "GIF89a$1$2\x80\x00\x00\x00\x00\x00\xff\xff\xff\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3b" >"$3"
}

expect_refused() {  # input, text the message must hold
  "$convert" "$1" "$dir/out.png" 2>"$dir/err"
  local rc=$?
  if [ "$rc" -ne 1 ]; then
    echo "FAIL: $1 gave exit status $rc (wanted 1); stderr: $(cat "$dir/err")"
    status=1
  elif ! grep -qF "$2" "$dir/err"; then
    echo "FAIL: $1: the message does not say \"$2\": $(cat "$dir/err")"
    status=1
  fi
  if [ -e "$dir/out.png" ]; then
    echo "FAIL: $1 left an output file"
    status=1
  fi
  rm -f "$dir/out.png"
}

gif '\xff\xff' '\xff\xff' "$dir/huge.gif"
[ "$(stat -c %s "$dir/huge.gif")" -eq 35 ] || { echo "FAIL: the GIF is not 35 bytes"; status=1; }
expect_refused "$dir/huge.gif" "65535 x 65535"
gif '\x20\x4e' '\x20\x4e' "$dir/20000.gif"
expect_refused "$dir/20000.gif" "20000 x 20000"
printf 'not a picture' >"$dir/text.gif"
expect_refused "$dir/text.gif" "invalid/unknown format"
expect_refused "$dir/missing.gif" "Cannot open file"

gif '\x02\x00' '\x02\x00' "$dir/small.gif"
if ! "$convert" "$dir/small.gif" "$dir/small.png" || [ ! -s "$dir/small.png" ]; then
  echo "FAIL: a readable 2 x 2 GIF did not convert"
  status=1
fi
[ $status -eq 0 ] && echo "qxconvert refusals: all as wanted"
exit $status
