#!/usr/bin/env bash
# The metrics file Tovu writes passes promtool check metrics: once before any reading (a Meas.txt
# that is not there) and once after one was transferred, both from tovu-headless --once --metrics.
# promtool's lint finds one thing, and only that one is let through: the fixed name
# tovu_reading_count ends in _count, which the lint expects of histograms and summaries alone.
# Anything else it finds, and any parse error, fails the test.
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
# check NAME: promtool's verdict on tovu.prom; any lint problem fails.
known='tovu_reading_count non-histogram and non-summary metrics should not have "_count" suffix'
check() {
    local lint status=0
    lint=$(promtool check metrics <tovu.prom 2>&1) || status=$?
    # 0: clean; 3: lint findings; anything else (1: the text does not parse) fails.
    [[ $status -eq 0 || $status -eq 3 ]] || die "promtool cannot read the metrics file ($1, status $status): $lint"
    lint=$(grep -vxF "$known" <<<"$lint" || true)
    [[ -z $lint ]] || die "promtool finds problems in the metrics file ($1): $lint"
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
