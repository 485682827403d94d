#!/usr/bin/env bash
# The Windows tests run in a Wine prefix of their own inside the build tree,
# not the one scripts/run starts the program in, and Wine's menu builder
# cannot start there: links the tests make leave no desktop-menu entries.
set -u
build=$1
src=${QX_SOURCE_DIR:?set by ctest}
fail=0

prefix=${WINEPREFIX:-}
run_prefix=$(WINEPREFIX='' bash -c 'source "$1/scripts/wine-env"; echo "$WINEPREFIX"' _ "$src")
if [ -z "$prefix" ]; then
  echo "WINEPREFIX is not set: the tests would share the program's prefix $run_prefix"
  fail=1
else
  prefix=$(realpath -m "$prefix")
  [ "$prefix" != "$(realpath -m "$run_prefix")" ] ||
    { echo "the tests share the prefix scripts/run uses: $prefix"; fail=1; }
  case "$prefix/" in
    "$(realpath -m "$src/build")"/*|"$(realpath -m "$build")"/*) ;;
    *) echo "the tests' prefix $prefix lies outside the build tree"; fail=1 ;;
  esac
fi

# Started as the shell starts it after writing a link, the menu builder must
# not run. Wine refuses a disabled program with an error status.
"$src/scripts/wine-run" winemenubuilder.exe -h >/dev/null 2>&1 </dev/null
status=$?
if [ $status -eq 0 ]; then
  echo "Wine's menu builder runs in the tests (WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-})"
  fail=1
fi
[ $fail -eq 0 ] && echo "tests' prefix $prefix; menu builder refused (status $status)"
exit $fail
