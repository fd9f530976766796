#!/usr/bin/env bash
# The systemd unit verifies: systemd-analyze verify on an instance of tovu-headless@.service whose
# working directory exists, with ExecStart pointed at the built program. The same check on the unit
# with %I (the instance without its leading /) in WorkingDirectory= must fail, so that the check is
# seen to catch a unit that systemd would refuse. Then its exposure: systemd-analyze security on
# the instance, printed, at most 1.5 ("OK" or better); the same unit running as root with its
# capabilities scores above that, so the check is seen to tell.
# Usage: unit_test.sh UNIT_FILE TOVU_HEADLESS
set -euo pipefail
unit=$1
headless=$2

die() { printf 'FAIL: %s\n' "$*" >&2; exit 1; }
command -v systemd-analyze >/dev/null || { echo "skipped: systemd-analyze is not installed (apt-get install systemd)"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/units" "$work/station 1"
# instance(NAME SOURCE): makes an instance for "$work/station 1" of the template SOURCE, named
# NAME@.service, with ExecStart pointed at the built program; prints its path.
instance() {
    local template="$work/units/$1@.service"
    sed "s|/usr/bin/tovu-headless|$headless|" "$2" >"$template"
    local path
    path="$work/units/$1@$(systemd-escape --path "$work/station 1").service"
    ln -sf "$template" "$path"
    echo "$path"
}
# verify(NAME SOURCE): systemd-analyze verify on such an instance.
verify() {
    local path
    path=$(instance "$1" "$2")
    (cd "$work/units" && systemd-analyze verify --man=no "$path") 2>&1
}
out=$(verify tovu-headless "$unit") || die "systemd-analyze rejects $unit: $out"
[[ -z $out ]] || die "systemd-analyze warns about $unit: $out"
echo "ok: $(basename "$unit") verifies"

# The unit's folder is %f, with a "-" (tovu-headless enters it itself, $TOVU_STATION, and says what
# keeps it out); systemd-analyze cannot judge a path behind "-", so the check is shown on the same
# line without it.
grep -qx 'WorkingDirectory=-%f' "$unit" && grep -qx 'Environment=TOVU_STATION=%f' "$unit" \
    || die "the unit's WorkingDirectory= is not -%f, or its TOVU_STATION not %f"
sed 's|^WorkingDirectory=-%f|WorkingDirectory=%I|' "$unit" >"$work/broken"
if out=$(verify broken "$work/broken"); then
    die "systemd-analyze accepts WorkingDirectory=%I: the check cannot tell"
fi
echo "ok: the same check rejects WorkingDirectory=%I ($(head -1 <<<"$out"))"

# exposure(NAME SOURCE): the overall exposure systemd-analyze security gives an instance of SOURCE.
exposure() {
    local path
    path=$(instance "$1" "$2")
    systemd-analyze security --offline=yes --no-pager "$path" 2>&1 |
        sed -n 's/^→ Overall exposure level for .*: \([0-9.]*\) .*/\1/p'
}
score=$(exposure tovu-headless "$unit")
[[ -n $score ]] || die "systemd-analyze security gave no score for $unit"
echo "unit exposure: $score (systemd-analyze security, at most 1.5)"
awk -v s="$score" 'BEGIN { exit !(s <= 1.5) }' || die "the unit's exposure is $score, above 1.5"
grep -v -e '^User=' -e '^Group=' -e '^CapabilityBoundingSet=' -e '^PrivateNetwork=' -e '^ProtectHome=' \
    "$unit" >"$work/as-root"
as_root=$(exposure as-root "$work/as-root")
awk -v s="$as_root" 'BEGIN { exit !(s > 1.5) }' || die "the check cannot tell: the unit as root scores $as_root"
echo "ok: the same unit as root, with its capabilities, scores $as_root"
