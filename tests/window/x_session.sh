# Shared by the tests that run tovu under a virtual X server; sourced, not run: by the test script,
# and again by the script it runs inside the X session (xvfb-run does not pass shell functions on),
# which finds it through TOVU_X_SESSION.
export TOVU_X_SESSION=${BASH_SOURCE[0]}

# Exits 77 (skipped) when a tool the tests need is missing.
require_x_tools() {
  local tool
  for tool in xvfb-run xauth xdotool; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
  done
}

# Inside the X session: asks window ID to close with the program CLOSE_WINDOW, then waits up to
# 10 s for process PID (a child of the calling shell) to end with code 0. WHAT names the process in
# the caller's fail messages.
close_and_wait() {
  local close_window=$1 id=$2 pid=$3 what=$4 rc=0
  "$close_window" "$id" || fail "could not ask the window to close"
  for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && fail "$what still runs 10 s after the window was closed"
  wait "$pid" || rc=$?
  [[ $rc -eq 0 ]] || fail "$what ended with code $rc"
}
