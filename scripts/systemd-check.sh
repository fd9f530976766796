#!/usr/bin/env bash
# The README's service section as written, under a real systemd: builds the server's package the
# README's way (scripts/package.sh --server), boots a Debian 12 container with systemd-nspawn (the
# shared systemd-box.sh: its tree is made once with debootstrap and cached in
# /var/tmp/tovu-systemd-box/root; each run boots a copy of it), and there runs the README's
# commands for a station, read from the README itself: the package installed with apt-get, the
# folders made and given to the group tovu, the settings saved, the drop-in given through
# `systemctl edit` (its editor, SYSTEMD_EDITOR, types the README's drop-in), the instance enabled.
# (The container has no sudo; as root, `sudo` in those lines runs the command as it is.) Then it
# feeds a reading and checks Meas.dat's 22 bytes, the status line, the journal, the user it runs
# as, the metrics file and the live exposure (systemd-analyze security, at most 1.5); makes the
# station's folder unwritable (a start refused with status 3, naming the user, no Tovu.lock left)
# and writable again, and sees the station come back by itself; restarts it by the watchdog after
# SIGSTOP (about 75 s); runs two stations the unit's fence keeps out (Meas.dat outside
# ReadWritePaths=, a station under /home) and sees each stop with the journal naming the drop-in
# line, without a restart; then runs the README's lines that remove the package and sees no station
# left, and after the purge no drop-in, metrics file or the group's access. Ends with the lines
# "under systemd: ..." and "under systemd, fenced out: ..." (about 4 minutes once the package is
# built). Runs as root; exits 77, saying why, where it cannot (no root, no systemd-box.sh, a chroot).
# Usage: scripts/systemd-check.sh   (TOVU_SYSTEMD_BOX: the box script, default ../shared/tools/systemd-box.sh;
#        TOVU_DEB: a tovu-headless .deb to check instead of building one here)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
packages=(systemd-container debootstrap)
source "$root/scripts/common.sh"

box=${TOVU_SYSTEMD_BOX:-$root/../shared/tools/systemd-box.sh}
[[ $(id -u) -eq 0 ]] || { echo "skipped: the systemd check boots a container and needs root"; exit 77; }
[[ -f $box ]] || { echo "skipped: no systemd-box.sh at $box (set TOVU_SYSTEMD_BOX)"; exit 77; }
# A chroot (a fresh system made with debootstrap) is no machine: systemd-nspawn boots no container
# there. ischroot (debianutils, on every Debian system) exits 0 in one.
if ischroot; then
    echo "skipped: this runs in a chroot, where systemd-nspawn boots no container"
    exit 77
fi

install_missing
if [[ -n ${TOVU_DEB:-} ]]; then  # a package built elsewhere (a fresh system), checked as it is
    deb=$(realpath "$TOVU_DEB")
else
    bash "$root/scripts/package.sh" --server
    deb=$(ls "$root"/build-package-server/tovu-headless_*.deb)
fi

# readme_block LANG N: the Nth code block in LANG of the README's section "As a service (systemd)".
readme_block() {
    awk -v lang="$1" -v want="$2" '
        /^### As a service \(systemd\)/ { in_section = 1; next }
        in_section && /^### / { exit }
        in_section && inside && /^```$/ { inside = 0; next }
        in_section && inside && n == want { print }
        in_section && $0 == "```" lang { inside = 1; ++n }
    ' "$root/README.md"
}
commands=$(readme_block sh 1)
dropin=$(readme_block ini 1)
removal=$(readme_block sh 2)
[[ -n $commands && -n $dropin && -n $removal ]] || die "the README's service section lacks its commands or its drop-in"

cache=/var/tmp/tovu-systemd-box/root
work=$(scratch_dir tovu-systemd)
remove_at_exit "$work"
if [[ ! -x $cache/lib/systemd/systemd ]]; then
    say "Making the container's tree once (debootstrap; cached in $cache)"
    BOX_ROOT=$cache BOX_STATE=$work/cache-state bash "$box" up
    BOX_ROOT=$cache BOX_STATE=$work/cache-state bash "$box" down
fi
say "Booting a copy of it"
cp -a "$cache" "$work/root"
export BOX_ROOT=$work/root BOX_STATE=$work/state
on_exit "bash '$box' down >/dev/null"
bash "$box" up || die "the container did not come up"
inside() { bash "$box" run "$@"; }
# as_admin SCRIPT: SCRIPT run by bash in the container at a terminal (`systemctl edit` wants one;
# script(1) gives it), from the copy of this repository's top folder there, as root, with `sudo`
# running its command as it is; the first command that fails ends it.
as_admin() {
    printf 'sudo() { "$@"; }\nset -e\ncd /root/tovu\n%s\n' "$1" >"$BOX_ROOT/root/admin.sh"
    inside env SYSTEMD_EDITOR=/root/editor SYSTEMD_PAGER=cat script -qec "bash /root/admin.sh" /dev/null
}

seen=()
failed=0
ok() { echo "ok: $*"; }
fail() { echo "FAIL: $*"; failed=$((failed + 1)); }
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

# The lab's share with a reading on it, the package where the README's line finds it, and the
# editor that types the README's drop-in where `systemctl edit` asks for it.
station=/srv/lab/station1
out=/srv/gateway/station1
mkdir -p "$BOX_ROOT/mnt/labshare/station1" "$BOX_ROOT/root/tovu/build-package-server"
printf '2,1234567890,1.5,2.25\r\n' >"$BOX_ROOT/mnt/labshare/station1/Meas.txt"
cp "$deb" "$BOX_ROOT/root/tovu/build-package-server/"
printf '%s\n' "$dropin" >"$BOX_ROOT/root/dropin.conf"
printf '#!/bin/sh\ncat /root/dropin.conf >"$1"\n' >"$BOX_ROOT/root/editor"
chmod 755 "$BOX_ROOT/root/editor"

say "The README's commands for a station, as written"
printf '%s\n' "$commands" | sed 's/^/    /'
if as_admin "$commands" >"$work/commands.log" 2>&1; then
    ok "the README's commands ran: $(grep -m1 'Active:' "$work/commands.log" | sed 's/^ *//')"
    seen+=("the README's commands ran")
else
    cat "$work/commands.log"
    die "the README's commands failed (their output above)"
fi
instance=$(inside systemd-escape --path "$station")
unit="tovu-headless@$instance.service"
journal() { inside journalctl -u "$unit" --no-pager -o cat; }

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
status_line=$(inside systemctl show -p StatusText --value "$unit")
[[ $status_line == *"Reading transferred to $out/Meas.dat" ]] && ok "systemctl status: Status: \"$status_line\"" \
    || fail "the status line is '$status_line'"
pid=$(inside systemctl show -p MainPID --value "$unit")
user=$(inside ps -o user= -p "$pid" | tr -d ' ')
[[ $user == tovu ]] && { ok "it runs as tovu (process $pid)"; seen+=("runs as tovu"); } || fail "it runs as '$user'"
if journal | grep -q "Reading transferred to $out/Meas.dat"; then
    ok "the journal: $(journal | grep -m1 "Reading transferred")"
    seen+=("journal 'Reading transferred to $out/Meas.dat'")
else
    fail "no transfer in the journal: $(journal | tail -5)"
fi
grep -q '1234567890' "$BOX_ROOT$station/history.csv" && ok "the history file of the drop-in's options has the reading" \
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

say "The station's folder unwritable, then writable again"
inside systemctl stop "$unit"
inside rm -f "$station/Tovu.lock"
inside chmod g-w "$station"
inside systemctl start "$unit" 2>/dev/null || true
refused="the service's user tovu needs write access to $station"
refused_seen() { journal | grep -qF "$refused"; }
if wait_for 15 refused_seen; then
    ok "refused: $(journal | grep -F "$refused" | tail -1)"
    code=$(inside systemctl show -p ExecMainStatus --value "$unit")
    [[ $code == 3 ]] && ok "its exit status: 3" || fail "its exit status is $code, not 3"
    [[ ! -e $BOX_ROOT$station/Tovu.lock ]] && ok "no Tovu.lock left" || fail "the refused start left a Tovu.lock"
else
    fail "no refusal naming the user: $(journal | tail -3)"
fi
inside chmod g+w "$station"
if wait_for 30 inside systemctl is-active -q "$unit"; then
    ok "back by itself once writable: $(inside systemctl show -p NRestarts --value "$unit") restarts"
    seen+=("refused for rights with status 3 and back by itself")
else
    fail "not back 30 s after the folder became writable: $(inside systemctl is-active "$unit"); $(journal | tail -3)"
fi

say "The watchdog: SIGSTOP, then a restart (about 75 s)"
pid=$(inside systemctl show -p MainPID --value "$unit")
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

say "Fenced out: Meas.dat outside ReadWritePaths=, a station under /home"
# fenced STATION MEAS_DAT: a station set up as the README does, without a drop-in; sets
# fence_message to the journal's message of its refused start.
fenced() {
    local dir=$1 dat=$2 name state code restarts
    inside mkdir -p "$dir" "$dat"
    inside chgrp tovu "$dir" "$dat"
    inside chmod g+rwxs "$dir" "$dat"
    inside bash -c "cd '$dir' && tovu-headless --settings --meas-txt /mnt/labshare/station1 --meas-dat '$dat' >/dev/null"
    name="tovu-headless@$(inside systemd-escape --path "$dir").service"
    inside systemctl start "$name" 2>/dev/null || true
    sleep 12  # past RestartSec=: a restart would have come by now
    state=$(inside systemctl show -p ActiveState --value "$name")
    code=$(inside systemctl show -p ExecMainStatus --value "$name")
    restarts=$(inside systemctl show -p NRestarts --value "$name")
    fence_message=$(inside journalctl -u "$name" --no-pager -o cat | grep -m1 '^tovu-headless: ' | sed 's/^tovu-headless: //')
    if [[ $state == failed && $code == 4 && $restarts == 0 && $fence_message == *"drop-in line"* ]]; then
        ok "$name: $state, status $code, no restart: $fence_message"
    else
        fail "$name: $state, status $code, $restarts restarts: '$fence_message'; $(inside journalctl -u "$name" --no-pager -o cat | tail -3)"
    fi
}
fenced /srv/lab/station2 /srv/gateway/station2
fence_dat=$fence_message
[[ $fence_dat == *"ReadWritePaths=/srv/gateway/station2"* ]] || fail "the Meas.dat fence names no ReadWritePaths= line"
fenced /home/lab/station3 /home/lab/station3
fence_home=$fence_message
[[ $fence_home == *"ProtectHome=read-only"* ]] || fail "the home fence names no ProtectHome= line"

say "The README's lines that remove the package"
printf '%s\n' "$removal" | sed 's/^/    /'
removed=$(printf '%s\n' "$removal" | grep ' remove ')
purged=$(printf '%s\n' "$removal" | grep ' purge ')
# apt-get asks before it removes: the answer is typed as an admin types it.
printf 'y\n' | as_admin "$removed" >"$work/remove.log" 2>&1 || { cat "$work/remove.log"; fail "the removal failed"; }
left=$(inside systemctl list-units --all --plain --no-legend 'tovu-headless@*' | awk '$3 == "active" || $3 == "activating" { print $1 }')
enabled=$(ls "$BOX_ROOT"/etc/systemd/system/*.wants/ 2>/dev/null | grep '^tovu-headless@' || true)
if [[ -z $left && -z $enabled ]]; then
    ok "removed: no station runs or is enabled; $(grep -m1 'stopped and disabled' "$work/remove.log")"
    seen+=("none left after apt-get remove")
else
    fail "after the removal: running '$left', enabled '$enabled'"
fi
printf 'y\n' | as_admin "$purged" >"$work/purge.log" 2>&1 || { cat "$work/purge.log"; fail "the purge failed"; }
leftovers=$(ls -d "$BOX_ROOT"/etc/systemd/system/tovu-headless@* "$BOX_ROOT"/var/lib/prometheus/node-exporter/tovu-* 2>/dev/null || true)
# No exporter is installed here: the metrics folder is the package's own, gone with its access list.
if [[ -z $leftovers && ! -e $BOX_ROOT/var/lib/prometheus/node-exporter ]]; then
    ok "purged: no drop-in, no metrics file or folder; $(grep -m1 'user tovu' "$work/purge.log" || echo 'the user tovu removed')"
    seen+=("purge leaves the stations' folders only")
else
    fail "after the purge: $leftovers"
fi

seen+=("exposure ${score:-unknown}")
summary=$(IFS=,; echo "${seen[*]}" | sed 's/,/, /g')
echo "under systemd, fenced out: $fence_dat | $fence_home"
if [[ $failed -eq 0 ]]; then
    echo "under systemd: $summary"
else
    echo "under systemd: $failed checks failed; saw: $summary"
    exit 1
fi
