#!/usr/bin/env bash
# Lists the system calls of one run of a side (pass, floor, tick or stat) with strace, and
# counts them per run over RUNS runs (default 100).
# Usage: bench/count_syscalls.sh BUILD_DIR SIDE [RUNS]
set -euo pipefail

build=${1:?usage: $0 BUILD_DIR SIDE [RUNS]}
side=${2:?usage: $0 BUILD_DIR SIDE [RUNS]}
runs=${3:-100}
bench="$build/bench/tovu_bench"
log=$(mktemp)
trap 'rm -f "$log"' EXIT

# The repeated runs lie between the failing look-ups of tovu-bench-begin and tovu-bench-end.
between_marks() {
  sed -n '/"tovu-bench-begin"/,/"tovu-bench-end"/p' "$log" | grep -v '"tovu-bench-\(begin\|end\)"'
}

echo "== one run of $side"
strace -o "$log" "$bench" --repeat "$side" 1 > /dev/null
between_marks

strace -o "$log" "$bench" --repeat "$side" "$runs" > /dev/null
echo "== per run, over $runs runs"
between_marks | sed 's/(.*//' | sort | uniq -c | awk -v runs="$runs" '{ printf "%8.2f %s\n", $1 / runs, $2; total += $1 }
  END { printf "%8.2f in all\n", total / runs }'
