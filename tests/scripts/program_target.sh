#!/usr/bin/env bash
# The target scripts/run builds makes the program and what it loads from its
# folder, nothing of the tests, benchmarks or installer, and once built it is
# not built again.
set -u
ninja=$1 build=$2
src=${QX_SOURCE_DIR:?set by ctest}
fail=0

commands=$("$ninja" -C "$build" -t commands program) || { echo "the build has no target program"; exit 1; }
for made in bin/QUILLX.exe bin/QGFX.dll bin/ffqxc.dll bin/English.lng bin/English.tip; do
  grep -qF "$build/$made" <<<"$commands" || grep -qF " $made" <<<"$commands" ||
    { echo "program does not make $made"; fail=1; }
done
strays=$(grep -E "$src/(tests|bench|setup|fuzz)/|googletest|testcomps|adobe_filters" <<<"$commands")
if [ -n "$strays" ]; then
  echo "program builds what the program does not need:"
  head -n 5 <<<"$strays"
  fail=1
fi

# The suite runs on a finished build: the program's part of it is up to date.
second=$("$ninja" -C "$build" program 2>&1)
if ! grep -qx "ninja: no work to do." <<<"$second"; then
  echo "program is built again on a second start:"
  tail -n 5 <<<"$second"
  fail=1
fi
[ $fail -eq 0 ] && echo "program target: made by $(wc -l <<<"$commands") commands, up to date"
exit $fail
