#!/usr/bin/env bash
# Counts the instructions of one run of each side under callgrind and prints their ratios:
# the transfer pass against its floor, and the watcher tick against a plain stat().
# Usage: bench/callgrind_compare.sh BUILD_DIR [RUNS]   (RUNS per side, default 1000)
set -euo pipefail

build=${1:?usage: $0 BUILD_DIR [RUNS]}
runs=${2:-1000}
bench="$build/bench/tovu_bench"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# Instructions per run of one side: only tovu_bench_repeat (the repeated runs) is counted.
per_run() {
  valgrind --tool=callgrind --collect-atstart=no --toggle-collect=tovu_bench_repeat \
    --callgrind-out-file="$out/$1.out" "$bench" --repeat "$1" "$runs" > /dev/null 2>&1
  local total
  total=$(sed -n 's/^totals: *//p' "$out/$1.out")
  echo $(( total / runs ))
}

for pair in "pass floor" "tick stat"; do
  read -r measured floor <<< "$pair"
  m=$(per_run "$measured")
  f=$(per_run "$floor")
  echo "$measured: $m instructions per run; $floor: $f; ratio $(awk -v m="$m" -v f="$f" 'BEGIN { printf "%.2f", m / f }')"
done
