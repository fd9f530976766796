#!/usr/bin/env bash
# Start-up cost of tovu on the offscreen platform, in a scratch directory without a Tovu.bin:
# - instructions from the start of the process to the end of the window's first paint (callgrind,
#   which dumps its counts when QWidgetRepaintManager::paintAndFlush first returns);
# - peak resident memory (VmHWM) two seconds after start, the median of five runs.
# With --history-lines N, tovu starts with --history FILE, FILE holding N readings (a year at one
# a minute is 525600). Each TOVU given is measured in turn, e.g. a build before and after a change.
# Usage: bench/startup_cost.sh [--history-lines N] TOVU [TOVU...]
set -euo pipefail

lines=
if [[ ${1:-} == --history-lines ]]; then
  lines=${2:?usage: $0 [--history-lines N] TOVU [TOVU...]}
  shift 2
fi
[[ $# -ge 1 ]] || { echo "usage: $0 [--history-lines N] TOVU [TOVU...]" >&2; exit 2; }
programs=()
for tovu in "$@"; do programs+=("$(realpath "$tovu")"); done
command -v valgrind >/dev/null || { echo "startup_cost: valgrind is missing (apt-get install valgrind)" >&2; exit 1; }
export QT_QPA_PLATFORM=offscreen

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
args=()
if [[ -n $lines ]]; then
  # One reading a minute, ending now; the values do not matter here.
  awk -v n="$lines" -v now="$(date +%s)" 'BEGIN {
    printf "Time,Count,Stamp,M0,M1,M2,M3\r\n"
    for (k = n; k >= 1; k--)
      printf "2024-01-01T00:00:00+00:00,4,%d,%.3f,%.3f,%.3f,%.3f\r\n", now - 60 * k, k % 97, -k % 13, 100 + k % 7, 0.5
  }' >"$work/history.csv"
  args=(--history "$work/history.csv")
  echo "== history file of $lines readings, $(stat -c %s "$work/history.csv") bytes"
fi

for tovu in "${programs[@]}"; do
  mkdir -p "$work/run"
  cd "$work/run"

  valgrind --tool=callgrind --dump-after='QWidgetRepaintManager::paintAndFlush*' \
    --callgrind-out-file="$work/cg.%p" "$tovu" "${args[@]}" >/dev/null 2>&1 &
  pid=$!
  for _ in $(seq 600); do
    compgen -G "$work/cg.$pid.1" >/dev/null && break
    sleep 0.2
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  [[ -f $work/cg.$pid.1 ]] || { echo "startup_cost: $tovu did not paint within 120 s" >&2; exit 1; }
  instructions=$(sed -n 's/^totals: *//p' "$work/cg.$pid.1")

  peaks=()
  for _ in 1 2 3 4 5; do
    "$tovu" "${args[@]}" >/dev/null 2>&1 &
    pid=$!
    sleep 2
    peaks+=("$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status")")
    kill "$pid"
    wait "$pid" 2>/dev/null || true
  done
  median=$(printf '%s\n' "${peaks[@]}" | sort -n | sed -n 3p)
  printf '%s: %s instructions to the first paint; peak RSS %s kB (runs: %s)\n' \
    "$tovu" "$instructions" "$median" "${peaks[*]}"
  cd "$work"
  rm -rf "$work/run" "$work"/cg.*
done
