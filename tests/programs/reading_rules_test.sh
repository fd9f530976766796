#!/usr/bin/env bash
# The reading rules against a built program (tovu-headless, or tovu under a virtual X server with
# Run pressed from the keyboard), in a scratch station with a history file:
#   late  a writer that pauses 4 s inside the last value (Idle 0.5 s): Meas.dat and the history end
#         with the finished reading (about 20 s);
#   busy  a Meas.txt rewritten every 0.5 s for 200 s (Idle 1 s): at least 3 readings, each one
#         record (about 210 s).
# Usage: reading_rules_test.sh late|busy headless TOVU_HEADLESS
#        reading_rules_test.sh late|busy window TOVU CLOSE_WINDOW
# Exits 77 (skipped) for the window without Xvfb or xdotool.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../window/x_session.sh"
mode=$1 kind=$2 program=$(realpath "$3")
[[ $kind == window ]] && { require_x_tools; close_window=$(realpath "$4"); }
case $mode in
late) idle=500 ;;
busy) idle=1000 ;;
*) echo "usage: reading_rules_test.sh late|busy headless|window PROGRAM [CLOSE_WINDOW]" >&2; exit 2 ;;
esac
station "tovu-$mode" "$idle"
cd "$work"
printf '1,1000000000,1\r\n' >meas/Meas.txt
touch -d '3 hours ago' meas/Meas.txt

# Meas.dat's 22 bytes as hex.
dat_hex() { od -An -tx1 dat/Meas.dat 2>/dev/null | tr -d ' \n'; }
# wait_for SECONDS COMMAND...: true once COMMAND succeeds, checked every 0.1 s.
wait_for() {
  local tries=$(($1 * 10))
  shift
  for ((i = 0; i < tries; ++i)); do "$@" && return 0; sleep 0.1; done
  return 1
}
holds() { [[ $(dat_hex) == "$1" ]]; }
readings() { echo $(($(wc -l <history.csv 2>/dev/null || echo 1) - 1)); }

# Starts the program watching; stops it at exit.
if [[ $kind == headless ]]; then
  "$program" --history history.csv >tovu.log 2>&1 &
  pid=$!
  on_exit "kill $pid 2>/dev/null; wait $pid 2>/dev/null"
else
  start_x_server
  "$program" --history history.csv >tovu.log 2>&1 &
  pid=$!
  on_exit "kill $pid 2>/dev/null; wait $pid 2>/dev/null"
  id=$(timeout 20 xdotool search --sync --onlyvisible --name "^Tovu " | head -1) || true
  [[ -n $id ]] || fail "the window did not appear"
  wait_for 5 bash -c "xdotool windowfocus --sync $id 2>/dev/null; [[ \$(xdotool getwindowfocus) == $id ]]" ||
    fail "the window did not take the focus"
  sleep 0.3
  xdotool key --delay 50 Tab Tab space  # from the Meas.txt box to Run, and press it
fi
# Count 1, stamp 1000000000, 1.0: Run's pass and the first tick's.
first=010000ca9a3b0000803f000000000000000000000000
wait_for 20 holds "$first" || fail "the first reading did not reach Meas.dat: $(dat_hex)"
sleep 3  # the first tick has acted on the file by then

if [[ $mode == late ]]; then
  printf '2,1111111111,1.5,2' >meas/Meas.txt  # the writer stops inside the last value...
  cut=0200c7353a420000c03f000000400000000000000000
  wait_for 10 holds "$cut" || fail "the reading cut short was not taken: $(dat_hex)"
  sleep 4
  printf '.25\r\n' >>meas/Meas.txt  # ...and finishes it 4 s later
  finished=0200c7353a420000c03f000010400000000000000000
  wait_for 15 holds "$finished" || fail "Meas.dat kept the reading cut short: $(dat_hex)"
  echo "ok: Meas.dat holds the finished reading"
  wait_for 5 bash -c 'tail -n 1 history.csv | grep -q ",2,1111111111,1.5,2.25,0,0"' ||
    fail "the history does not end with the finished reading: $(cat history.csv)"
  grep -q "Reading corrected" tovu.log || [[ $kind == window ]] || fail "no line says the reading was corrected"
  echo "ok: the history ends with the finished reading: $(tail -n 1 history.csv | tr -d '\r')"
else
  before=$(readings)
  end=$((SECONDS + 200))
  n=0
  while ((SECONDS < end)); do
    n=$((n + 1))
    printf '1,%d,%d\r\n' $((1100000000 + n)) "$n" >meas/Meas.txt.new
    mv meas/Meas.txt.new meas/Meas.txt
    sleep 0.5
  done
  sleep 3  # a pass under way ends
  taken=$(($(readings) - before))
  ((taken >= 3)) || fail "a Meas.txt rewritten every 0.5 s for 200 s gave $taken readings, not at least 3"
  echo "ok: a Meas.txt rewritten every 0.5 s for 200 s gave $taken readings"
  # One record per reading: each history line's stamp differs from the one before.
  dups=$(tail -n +2 history.csv | cut -d, -f3 | uniq -d | wc -l)
  ((dups == 0)) || fail "a reading was recorded twice: $(cat history.csv)"
fi
if [[ $kind == window ]]; then
  close_and_wait "$close_window" "$id" "$pid" tovu
fi
