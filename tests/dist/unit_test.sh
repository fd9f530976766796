#!/usr/bin/env bash
# The systemd unit verifies: systemd-analyze verify on an instance of tovu-headless@.service whose
# working directory exists, with ExecStart pointed at the built program. The same check on the unit
# with %I (the instance without its leading /) in WorkingDirectory= must fail, so that the check is
# seen to catch a unit that systemd would refuse.
# Usage: unit_test.sh UNIT_FILE TOVU_HEADLESS
set -euo pipefail
unit=$1
headless=$2

die() { printf 'FAIL: %s\n' "$*" >&2; exit 1; }
command -v systemd-analyze >/dev/null || { echo "skipped: systemd-analyze is not installed (apt-get install systemd)"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/units" "$work/station 1"
# verify(NAME SOURCE): an instance for "$work/station 1" of the template SOURCE, named NAME@.service.
verify() {
    local template="$work/units/$1@.service"
    sed "s|/usr/bin/tovu-headless|$headless|" "$2" >"$template"
    local instance
    instance="$work/units/$1@$(systemd-escape --path "$work/station 1").service"
    ln -sf "$template" "$instance"
    (cd "$work/units" && systemd-analyze verify --man=no "$instance") 2>&1
}
out=$(verify tovu-headless "$unit") || die "systemd-analyze rejects $unit: $out"
[[ -z $out ]] || die "systemd-analyze warns about $unit: $out"
echo "ok: $(basename "$unit") verifies"

sed 's|^WorkingDirectory=%f|WorkingDirectory=%I|' "$unit" >"$work/broken"
grep -q '^WorkingDirectory=%I' "$work/broken" || die "the unit's WorkingDirectory= is not %f"
if out=$(verify broken "$work/broken"); then
    die "systemd-analyze accepts WorkingDirectory=%I: the check cannot tell"
fi
echo "ok: the same check rejects WorkingDirectory=%I ($(head -1 <<<"$out"))"
