#!/usr/bin/env bash
# The demo command under a virtual X server: Tovu's window appears with the class its desktop
# entry names, a reading reaches Meas.dat within seconds and a newer one follows; closing the
# window ends the demo with code 0 and stops the demo measuring program.
# Usage: demo_test.sh path/to/demo.sh BUILD_DIR path/to/close_window path/to/the.desktop
# Exits 77 (skipped) without Xvfb or xdotool.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/x_session.sh"
require_x_tools
demo_script=$(realpath "$1")
build=$(realpath "$2")
close_window=$(realpath "$3")
wm_class=$(sed -n 's/^StartupWMClass=//p' "$4")
[[ -n $wm_class ]] || { echo "FAIL: $4 names no StartupWMClass"; exit 1; }

work=$(scratch_dir tovu-demo)
remove_at_exit "$work"
export TOVU_DEMO_DIR=$work/demo
demo=$TOVU_DEMO_DIR
log=$work/demo.log
fail() { echo "FAIL: $*"; cat "$log"; exit 1; }

start_x_server
bash "$demo_script" "$build" >"$log" 2>&1 &
pid=$!
on_exit "kill $pid 2>/dev/null"

id=$(timeout 20 xdotool search --sync --onlyvisible --class "^$wm_class\$" | head -1) || true
[[ -n $id ]] || fail "no window of class $wm_class appeared"
echo "ok: the window has the class $wm_class"

dat=$demo/dat/Meas.dat
for _ in $(seq 50); do
  [[ -f $dat && $(stat -c %s "$dat") -eq 22 ]] && break
  sleep 0.1
done
[[ -f $dat ]] || fail "no Meas.dat within 5 s"
first=$(od -An -tx1 "$dat")
echo "ok: a reading in Meas.dat"
for _ in $(seq 100); do
  [[ $(od -An -tx1 "$dat") != "$first" ]] && break
  sleep 0.1
done
[[ $(od -An -tx1 "$dat") != "$first" ]] || fail "no newer reading within 10 s"
echo "ok: a newer reading followed"

close_and_wait "$close_window" "$id" "$pid" "the demo"
# No producer is left writing into the demo folder.
for f in /proc/[0-9]*/cmdline; do
  cmd=$(tr "\0" " " <"$f" 2>/dev/null) || continue
  if [[ $cmd == "$build/tovu-producer $demo/meas "* ]]; then
    left=${f#/proc/}
    kill "${left%/cmdline}"
    fail "still running: $cmd"
  fi
done
echo "ok: closing the window ended the demo and its producer"
