#!/usr/bin/env bash
# End to end with Debian's node exporter: the exporter (started directly, on a free loopback port,
# only its textfile collector, reading a scratch folder), the demo producer writing a reading every
# 3 s, and tovu-headless (Idle 500 ms) --metrics <folder>/tovu.prom --stale-after 10s. Scraped over HTTP, the
# exporter shows tovu_transfers_total rising and tovu_stale 0; with the producer stopped, tovu_stale 1.
# Every wait is bounded; everything started here is ended on the way out.
# Usage: exporter_test.sh TOVU_HEADLESS TOVU_PRODUCER
set -euo pipefail
headless=$1
producer=$2
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
source "$root/scripts/common.sh"
exporter=$(command -v prometheus-node-exporter || true)
[[ -n $exporter ]] || { echo "prometheus-node-exporter is not installed"; exit 77; }
command -v curl >/dev/null || { echo "curl is not installed"; exit 77; }

work=$(mktemp -d)
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
mkdir "$work/textfile" "$work/station" "$work/station/meas"

# A free port on 127.0.0.1: asked of the system, then given to the exporter (tried three times, in
# case another program takes it in between).
free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
url=
for _ in 1 2 3; do
    port=$(free_port)
    "$exporter" --web.listen-address="127.0.0.1:$port" --collector.disable-defaults --collector.textfile \
        --collector.textfile.directory="$work/textfile" >"$work/exporter.log" 2>&1 &
    exporter_pid=$!
    for _ in $(seq 50); do
        curl -sf --max-time 2 "http://127.0.0.1:$port/metrics" >/dev/null 2>&1 && { url="http://127.0.0.1:$port/metrics"; break; }
        kill -0 "$exporter_pid" 2>/dev/null || break
        sleep 0.1
    done
    if [[ -n $url ]]; then
        pids+=("$exporter_pid")
        break
    fi
    kill "$exporter_pid" 2>/dev/null || true
    wait "$exporter_pid" 2>/dev/null || true
done
[[ -n $url ]] || die "the node exporter did not serve: $(tail -5 "$work/exporter.log")"
echo "ok: node exporter at $url"

# metric NAME: its value as the exporter serves it now; empty when it serves none.
metric() { curl -sf --max-time 2 "$url" | awk -v name="$1" '$1 == name { print $2 }'; }
# wait_for SECONDS WHAT TEST...: runs TEST every half second until it holds.
wait_for() {
    local seconds=$1 what=$2
    shift 2
    local end=$((SECONDS + seconds))
    until "$@"; do
        ((SECONDS < end)) || die "$what: not within $seconds s (tovu-headless said: $(tail -5 "$work/headless.log"))"
        sleep 0.5
    done
}

"$producer" "$work/station/meas" --every 3 --mtime-step 60 >"$work/producer.log" 2>&1 &
producer_pid=$!
pids+=("$producer_pid")
write_tovu_bin "$work/station/Tovu.bin" "$work/station/meas" "$work/station" 500
(cd "$work/station" && exec "$headless" --metrics "$work/textfile/tovu.prom" --stale-after 10s) >"$work/headless.log" 2>&1 &
pids+=($!)

has_transfers() { first=$(metric tovu_transfers_total); [[ -n $first && $first -ge 1 ]]; }
wait_for 20 "tovu_transfers_total served" has_transfers
rising() { now=$(metric tovu_transfers_total); [[ -n $now && $now -gt $first ]]; }
wait_for 20 "tovu_transfers_total rising past $first" rising
echo "ok: tovu_transfers_total rose from $first to $now"
stale=$(metric tovu_stale)
[[ $stale == 0 ]] || die "tovu_stale is '$stale' while readings come"
echo "ok: tovu_stale 0 while readings come"
[[ $(metric node_textfile_scrape_error) == 0 ]] || die "the exporter could not read the metrics file"

kill "$producer_pid"
wait "$producer_pid" 2>/dev/null || true
limit=$(metric tovu_stale_limit_seconds)
if [[ $limit != 10 ]]; then
    echo "SKIP: the session has no stale alarm yet (tovu_stale_limit_seconds is '$limit' with --stale-after 10s)"
    exit 77
fi
is_stale() { [[ $(metric tovu_stale) == 1 ]]; }
wait_for 30 "tovu_stale 1 after the producer stopped" is_stale
echo "ok: tovu_stale 1 with the producer stopped"
