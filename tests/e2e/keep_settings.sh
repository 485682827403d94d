# Sourced by the end-to-end tests (after wine_run is set): a work folder of
# the test's own, and the prefix's settings key put aside now and restored,
# with the folder removed, when the test ends.
key='HKCU\Software\Brenmor\QX'
work=$(mktemp -d)
had_key=0
"$wine_run" reg export "$key" 'Z:'"$work/qx.reg" >/dev/null 2>&1 </dev/null && had_key=1
restore() {
  "$wine_run" reg delete "$key" /f >/dev/null 2>&1 </dev/null
  [ "$had_key" = 1 ] && "$wine_run" reg import 'Z:'"$work/qx.reg" >/dev/null 2>&1 </dev/null
  rm -rf "$work"
}
trap restore EXIT
# A folder of the machine as Wine names it.
win() { echo "Z:${1//\//\\}"; }
