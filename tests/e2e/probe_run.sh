# Sourced by the end-to-end tests (after wine_run, quillx and probe are set):
# `run ARGS` starts QUILLX.exe and the probe with ARGS beside it; true when the
# probe passed and the program ended on its own after the probe closed it.
run() {
  "$wine_run" "$quillx" >/dev/null 2>&1 </dev/null &
  local app=$!
  "$wine_run" "$probe" "$@" </dev/null
  local probe_rc=$?
  for _ in $(seq 300); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$app" 2>/dev/null; then
    echo "FAILED: QUILLX.exe did not exit after its main window was closed"
    kill "$app"
    return 1
  fi
  wait "$app" && [ "$probe_rc" -eq 0 ]
}
