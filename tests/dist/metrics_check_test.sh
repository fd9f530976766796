#!/usr/bin/env bash
# The metrics file Tovu writes passes promtool check metrics with no finding at all: once before
# any reading (a Meas.txt that is not there) and once after one was transferred, both from
# tovu-headless --once --metrics. Any lint finding, and any parse error, fails the test.
# Usage: metrics_check_test.sh TOVU_HEADLESS TOVU_PRODUCER
set -euo pipefail
headless=$1
producer=$2
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
source "$root/scripts/common.sh"
command -v promtool >/dev/null || { echo "promtool is not installed (package prometheus)"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/meas"
write_tovu_bin "$work/Tovu.bin" "$work/meas" "$work" 1500
cd "$work"
# check NAME: promtool's verdict on tovu.prom; any lint finding fails.
check() {
    local lint status=0
    lint=$(promtool check metrics <tovu.prom 2>&1) || status=$?
    # 0: clean; 3: lint findings; anything else (1: the text does not parse).
    [[ $status -ne 3 ]] || die "promtool finds problems in the metrics file ($1): $lint"
    [[ $status -eq 0 ]] || die "promtool cannot read the metrics file ($1, status $status): $lint"
    echo "ok: promtool check metrics ($1)"
}
status=0
"$headless" --once --metrics tovu.prom 2>/dev/null || status=$?
[[ $status -eq 1 ]] || die "tovu-headless --once without Meas.txt exited $status, not 1"
grep -qx 'tovu_transfers_total 0' tovu.prom || die "no 'tovu_transfers_total 0' in: $(cat tovu.prom)"
check "before any reading"
"$producer" meas --once --values 4 >/dev/null
"$headless" --once --metrics tovu.prom || die "tovu-headless --once did not transfer the reading"
grep -qx 'tovu_transfers_total 1' tovu.prom || die "no 'tovu_transfers_total 1' in: $(cat tovu.prom)"
grep -q '^tovu_value{index="4"} ' tovu.prom || die "no fourth value in: $(cat tovu.prom)"
check "after a reading"
