# Shared by the tests that run tovu under a virtual X server; sourced, not run. Brings the scripts'
# library (scripts/common.sh: start_x_server, write_tovu_bin, on_exit, scratch_dir) and adds what
# only the tests need.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
source "$root/scripts/common.sh"
# A real X window under Xvfb, whatever the caller chose for the other window tests; messages in C.
export LC_ALL=C QT_QPA_PLATFORM=xcb

# Exits 77 (skipped) when a tool the tests need is missing.
require_x_tools() {
  local tool
  for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed (apt-get install xvfb xdotool)"; exit 77; }
  done
}

# Asks window ID to close with the program CLOSE_WINDOW, then waits up to 10 s for process PID (a
# child of the calling shell) to end with code 0. WHAT names the process in the caller's fail
# messages.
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

# station NAME IDLE: a scratch folder (removed at exit) in $work holding meas/, dat/ and a Tovu.bin
# that names them with the settle delay IDLE; also fail(), which shows tovu.log there.
station() {
  work=$(scratch_dir "$1")
  remove_at_exit "$work"
  mkdir "$work/meas" "$work/dat"
  write_tovu_bin "$work/Tovu.bin" "$work/meas" "$work/dat" "$2"
}
fail() { echo "FAIL: $*"; [[ -f tovu.log ]] && cat tovu.log; exit 1; }
