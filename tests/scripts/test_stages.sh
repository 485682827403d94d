#!/usr/bin/env bash
# scripts/test says each stage before it starts: the builds, with the log
# each writes, and the test groups. Run here on the native preset with
# stand-ins for cmake and ctest that only note how they were called; the
# build log of the tree is kept.
set -u
src=${QX_SOURCE_DIR:?set by ctest}
fail=0

work=$(mktemp -d)
log=$src/build-native.log
[ -f "$log" ] && cp "$log" "$work/kept.log"
cleanup() {
  if [ -f "$work/kept.log" ]; then cp "$work/kept.log" "$log"; else rm -f "$log"; fi
  rm -rf "$work"
}
trap cleanup EXIT
mkdir "$work/bin"
for tool in cmake ctest; do
  printf '#!/bin/sh\necho "%s $*" >>"%s/calls"\n' "$tool" "$work" >"$work/bin/$tool"
  chmod +x "$work/bin/$tool"
done

out=$(PATH="$work/bin:$PATH" QX_PRESETS=native QX_SEED=42 "$src/scripts/test" 2>&1 </dev/null)
status=$?
[ $status -eq 0 ] || { echo "scripts/test ended with $status:"; tail -n 20 <<<"$out"; fail=1; }
expected=$'== test order seed 42\n== build native (log: build-native.log)\n== native tests (ASan, UBSan, fuzzing on seeds)'
[ "$(grep '^== ' <<<"$out")" = "$expected" ] || { echo "scripts/test said:"; echo "$out"; fail=1; }
# Each line comes before its stage runs.
grep -q '^cmake --build --preset native' "$work/calls" || { echo "the native build did not run"; fail=1; }
grep -q '^ctest --preset native' "$work/calls" || { echo "the native tests did not run"; fail=1; }
[ $fail -eq 0 ] && echo "scripts/test: one line per stage, naming the build log"
exit $fail
