#!/usr/bin/env bash
# The built tovu under a virtual X server, in a scratch current directory holding a Tovu.bin and a
# Meas.txt with one reading, started with a history file: Run is pressed from the keyboard, the
# reading must reach Meas.dat as its 22-byte record and the history file as its CSV line, and
# closing the window must end the program with code 0.
# Usage: end_to_end_test.sh path/to/tovu path/to/close_window. Exits 77 (skipped) without Xvfb or
# xdotool.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/x_session.sh"
require_x_tools
tovu=$(realpath "$1")
close_window=$(realpath "$2")
station tovu-e2e 1500
printf '3,1234567890,12.5,-2.5,0.75\r\n' >"$work/meas/Meas.txt"
# Count 3, stamp 1234567890, 12.5, -2.5, 0.75, 0: little-endian int16, int32 and four floats.
expected=0300d202964900004841000020c00000403f00000000
cd "$work"

# --history without a file is refused before any window opens.
rc=0
out=$("$tovu" --history 2>&1) || rc=$?
[[ $rc -eq 2 && $out == *"--history needs a FILE"* ]] || fail "--history alone: code $rc, $out"

start_x_server
"$tovu" --history history.csv >tovu.log 2>&1 &
pid=$!
on_exit "kill $pid 2>/dev/null"

id=$(timeout 20 xdotool search --sync --onlyvisible --name "^Tovu " | head -1) || true
[[ -n $id ]] || fail "the window did not appear"
for _ in $(seq 50); do
  xdotool windowfocus --sync "$id" 2>/dev/null || true
  [[ $(xdotool getwindowfocus) == "$id" ]] && break
  sleep 0.1
done
[[ $(xdotool getwindowfocus) == "$id" ]] || fail "the window did not take the focus"
sleep 0.3
# Start-up focus is in the Meas.txt box: two Tabs reach Run, space presses it.
xdotool key --delay 50 Tab Tab space

for _ in $(seq 200); do
  [[ -f dat/Meas.dat && $(stat -c %s dat/Meas.dat) -eq 22 ]] && break
  sleep 0.1
done
[[ -f dat/Meas.dat ]] || fail "no Meas.dat within 20 s"
got=$(od -An -tx1 dat/Meas.dat | tr -d " \n")
[[ $got == "$expected" ]] || fail "Meas.dat holds $got, expected $expected"
echo "ok: Meas.dat holds the reading"
# Written just after Meas.dat: a header and one line, each ending in CR LF.
for _ in $(seq 50); do
  [[ -f history.csv && $(wc -l <history.csv) -ge 2 ]] && break
  sleep 0.1
done
cr=$(printf "\r")
header=$(sed -n 1p history.csv 2>/dev/null)
reading=$(sed -n 2p history.csv 2>/dev/null)
re="^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}[+-][0-9]{2}:[0-9]{2},3,1234567890,12.5,-2.5,0.75,0$cr\$"
[[ $(wc -l <history.csv) -eq 2 && $header == "Time,Count,Stamp,M0,M1,M2,M3$cr" && $reading =~ $re ]] ||
  fail "history.csv holds: $(cat -A history.csv)"
echo "ok: history.csv holds the header and the reading"

close_and_wait "$close_window" "$id" "$pid" tovu
echo "ok: closing the window ended tovu"
