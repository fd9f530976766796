#!/usr/bin/env bash
# tovu-headless as the package installs it, under a real systemd: builds the Debian package
# (scripts/package.sh), boots a Debian 12 container with systemd-nspawn (the shared systemd-box.sh:
# its tree is made once with debootstrap and cached in /var/tmp/tovu-systemd-box/root; each run
# boots a copy of it, so the package is installed afresh), installs the package there and
# enables one station, given its folders as a lab gives them (the group tovu, a drop-in). Then it
# checks what the station did: Meas.dat's 22 bytes, the journal's lines, the user it runs as, the
# metrics file, the live exposure of the running instance (systemd-analyze security, at most 1.5),
# a restart by the watchdog after SIGSTOP (about 75 s: WatchdogSec=60s, RestartSec=10s) and a
# clean stop (about 2 minutes in all once the package is built). Ends with one line "under systemd: ..." saying what it saw. Runs as root; exits 77,
# saying why, where it cannot (no root, no systemd-box.sh).
# Usage: scripts/systemd-check.sh   (TOVU_SYSTEMD_BOX: the box script, default ../shared/tools/systemd-box.sh)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
packages=(systemd-container debootstrap)
source "$root/scripts/common.sh"

box=${TOVU_SYSTEMD_BOX:-$root/../shared/tools/systemd-box.sh}
[[ $(id -u) -eq 0 ]] || { echo "skipped: the systemd check boots a container and needs root"; exit 77; }
[[ -f $box ]] || { echo "skipped: no systemd-box.sh at $box (set TOVU_SYSTEMD_BOX)"; exit 77; }

install_missing
bash "$root/scripts/package.sh"
deb=$(ls "$root"/build-package/tovu_*.deb)

cache=/var/tmp/tovu-systemd-box/root
work=$(scratch_dir tovu-systemd)
remove_at_exit "$work"
if [[ ! -x $cache/lib/systemd/systemd ]]; then
    say "Making the container's tree once (debootstrap; cached in $cache)"
    BOX_ROOT=$cache BOX_STATE=$work/cache-state bash "$box" up
    BOX_ROOT=$cache BOX_STATE=$work/cache-state bash "$box" down
fi
say "Booting a copy of it with $(basename "$deb")"
cp -a "$cache" "$work/root"
export BOX_ROOT=$work/root BOX_STATE=$work/state
on_exit "bash '$box' down >/dev/null"
bash "$box" up "$deb" || { cat "$work/state/apt-install.log" 2>/dev/null | tail -20; die "the container did not come up"; }
inside() { bash "$box" run "$@"; }

seen=()
failed=0
ok() { echo "ok: $*"; }
fail() { echo "FAIL: $*"; failed=$((failed + 1)); }

# A station as a lab sets it up: its directory and the Meas.dat folder writable for the group tovu,
# Meas.txt readable; the Meas.dat folder given to the service in a drop-in.
say "A station in /srv/lab/station1"
station=/srv/lab/station1
out=/srv/lab/gateway
inside getent passwd tovu >/dev/null && ok "the package made the user tovu" || fail "no user tovu"
inside mkdir -p "$station/meas" "$out"
inside chgrp tovu "$station" "$out"
inside chmod 2775 "$station" "$out"
write_tovu_bin "$BOX_ROOT$station/Tovu.bin" "$station/meas" "$out" 500
printf '2,1234567890,1.5,2.25\r\n' >"$BOX_ROOT$station/meas/Meas.txt"
instance=$(inside systemd-escape --path "$station")
unit="tovu-headless@$instance.service"
mkdir -p "$BOX_ROOT/etc/systemd/system/$unit.d"
cat >"$BOX_ROOT/etc/systemd/system/$unit.d/folders.conf" <<EOF
[Service]
ReadWritePaths=$out
Environment="TOVU_OPTIONS=--history $station/history.csv"
EOF
inside systemctl daemon-reload
inside systemctl enable --now "$unit" || { inside journalctl -u "$unit" --no-pager | tail -20; die "$unit did not start"; }

# wait_for SECONDS COMMAND...: until COMMAND succeeds, at most SECONDS.
wait_for() {
    local limit=$1 i
    shift
    for ((i = 0; i < limit * 2; ++i)); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.5
    done
    return 1
}

say "The reading"
expected=$(printf '\x02\x00\xd2\x02\x96\x49\x00\x00\xc0\x3f\x00\x00\x10\x40' | od -An -tx1 | tr -d ' \n')
expected+=$(head -c 8 /dev/zero | od -An -tx1 | tr -d ' \n')
has_meas_dat() { [[ -s $BOX_ROOT$out/Meas.dat ]]; }
if wait_for 20 has_meas_dat && [[ $(od -An -tx1 "$BOX_ROOT$out/Meas.dat" | tr -d ' \n') == "$expected" ]]; then
    ok "Meas.dat holds {2, 1234567890, 1.5, 2.25, 0, 0}"
    seen+=("Meas.dat's 22 bytes right")
else
    fail "Meas.dat is not the reading: $(od -An -tx1 "$BOX_ROOT$out/Meas.dat" 2>&1 | tr -s ' \n' ' ')"
fi
pid=$(inside systemctl show -p MainPID --value "$unit")
user=$(inside ps -o user= -p "$pid" | tr -d ' ')
[[ $user == tovu ]] && { ok "it runs as tovu (process $pid)"; seen+=("runs as tovu"); } || fail "it runs as '$user'"
journal() { inside journalctl -u "$unit" --no-pager -o cat; }
if journal | grep -q "Reading transferred to $out/Meas.dat"; then
    ok "the journal: $(journal | grep -m1 "Reading transferred")"
    seen+=("journal 'Reading transferred to $out/Meas.dat'")
else
    fail "no transfer in the journal: $(journal | tail -5)"
fi
grep -q '1234567890' "$BOX_ROOT$station/history.csv" && ok "the history file has the reading" \
    || fail "no history line in $station/history.csv"
metrics=/var/lib/prometheus/node-exporter/tovu-$instance.prom
if grep -qx 'tovu_transfers_total 1' "$BOX_ROOT$metrics" 2>/dev/null; then
    ok "the metrics file $metrics: tovu_transfers_total 1"
    seen+=("metrics file with tovu_transfers_total 1")
else
    fail "no metrics file at $metrics: $(journal | grep -i metrics | tail -2)"
fi

say "Its live exposure"
score=$(inside systemd-analyze security --no-pager "$unit" | sed -n 's/^→ Overall exposure level for .*: \([0-9.]*\) .*/\1/p')
if [[ -n $score ]] && awk -v s="$score" 'BEGIN { exit !(s <= 1.5) }'; then
    ok "systemd-analyze security $unit: $score"
else
    fail "the running instance's exposure is '$score', above 1.5"
fi

say "The watchdog: SIGSTOP, then a restart (about 75 s)"
restarts_before=$(inside systemctl show -p NRestarts --value "$unit")
inside kill -STOP "$pid"
restarted() {
    local now
    now=$(inside systemctl show -p MainPID --value "$unit")
    [[ $now != 0 && $now != "$pid" ]] && inside systemctl is-active -q "$unit"
}
if wait_for 120 restarted; then
    restarts=$(inside systemctl show -p NRestarts --value "$unit")
    ok "restarted by the watchdog: NRestarts $restarts_before -> $restarts; $(journal | grep -m1 -i 'watchdog timeout' || true)"
    seen+=("watchdog restart after SIGSTOP")
else
    fail "no restart after SIGSTOP: $(journal | tail -5)"
fi

say "A clean stop"
inside systemctl stop "$unit"
result=$(inside systemctl show -p Result --value "$unit")
status=$(inside systemctl show -p ExecMainStatus --value "$unit")
# The instance the watchdog ended said nothing on its way out: this line is the clean stop's.
if [[ $result == success && $status == 0 ]] && journal | grep -q "Stopped on request"; then
    ok "stopped: Result=$result, status $status, 'Stopped on request' in the journal"
    seen+=("clean stop (status 0)")
else
    fail "the stop: Result=$result, status $status; $(journal | tail -4)"
fi

seen+=("exposure ${score:-unknown}")
summary=$(IFS=,; echo "${seen[*]}" | sed 's/,/, /g')
if [[ $failed -eq 0 ]]; then
    echo "under systemd: $summary"
else
    echo "under systemd: $failed checks failed; saw: $summary"
    exit 1
fi
