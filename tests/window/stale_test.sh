#!/usr/bin/env bash
# The built tovu under a virtual X server with Run pressed and --stale-after 10s: 14 s without a
# change of Meas.txt gives one warning in the log, saying for how long and where; the next reading
# ends it, saying how long the gap was. A second tovu started in the same folder says which process
# has it and exits 1, also without touching Meas.dat; once the first is killed with SIGKILL, a new
# start runs.
# Usage: stale_test.sh path/to/tovu. Exits 77 (skipped) without Xvfb or xdotool.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/x_session.sh"
require_x_tools
tovu=$(realpath "$1")
station tovu-stale 100
printf '1,1234567890,7\r\n' >"$work/meas/Meas.txt"
cd "$work"

start_x_server
"$tovu" --run --stale-after 10s >tovu.log 2>&1 &
pid=$!
on_exit "kill $pid 2>/dev/null"
for _ in $(seq 100); do
  [[ -f dat/Meas.dat ]] && break
  sleep 0.1
done
[[ -f dat/Meas.dat ]] || fail "no Meas.dat within 10 s"

# A second start in the same folder: refused, naming the first; Meas.dat untouched.
rm dat/Meas.dat
rc=0
# Offscreen: the message box it shows on a display would wait for a person.
second=$(QT_QPA_PLATFORM=offscreen "$tovu" --run 2>&1) || rc=$?
[[ $rc -eq 1 && $second == *"Another Tovu (tovu, process $pid) already runs in $work"* ]] ||
  fail "a second tovu gave code $rc: $second"
[[ ! -e dat/Meas.dat ]] || fail "the second tovu wrote Meas.dat"
echo "ok: a second tovu in the folder is refused"

sleep 14
warnings=$(grep -c "tovu.status: .*No new reading for" tovu.log || true)
[[ $warnings -eq 1 ]] || fail "$warnings stale warnings in the log after 14 s, expected 1"
grep -q "No new reading for 1[0-9] s: Meas.txt last changed [0-9:]*, $work/meas/Meas.txt" tovu.log ||
  fail "the warning does not say for how long and where"
echo "ok: 14 s without a change gave one warning"

printf '1,1234567891,8\r\n' >meas/Meas.txt.new
mv meas/Meas.txt.new meas/Meas.txt
touch -d '+2 min' meas/Meas.txt
for _ in $(seq 60); do
  grep -q "A new reading after a gap of" tovu.log && break
  sleep 0.1
done
grep -q "A new reading after a gap of" tovu.log || fail "the next reading did not end the alarm"
echo "ok: the next reading ended the alarm"

kill -KILL "$pid"
wait "$pid" 2>/dev/null || true
"$tovu" --run >again.log 2>&1 &
again=$!
on_exit "kill $again 2>/dev/null"
sleep 2
kill -0 "$again" 2>/dev/null || fail "tovu did not start after the first was killed: $(cat again.log)"
echo "ok: a killed tovu leaves no lock behind"
