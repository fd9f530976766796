#!/usr/bin/env bash
# The scripts' library (scripts/common.sh): the look at the home folder that the Windows scripts
# make before and after Wine runs, with and without the folders it looks in, and the message a
# script gives when a command stops it.
# Usage: common_test.sh REPOSITORY
set -euo pipefail
repo=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# One case: a home made by SETUP, the look taken, then CHANGE run (Wine's menu builder, say), then
# host_home_untouched; EXPECT is "ok" or "refused".
#   name | setup | change | expect
cases=(
    "no folders, nothing added|:|:|ok"
    "no folders, a Wine menu entry appears|:|mkdir -p .local/share/applications/wine/Programs && touch .local/share/applications/wine/Programs/Tovu.desktop|refused"
    "no folders, a menu file appears|:|mkdir -p .config/menus/applications-merged && touch .config/menus/applications-merged/wine-Programs-Tovu.menu|refused"
    "only .config/menus, nothing added|mkdir -p .config/menus|:|ok"
    "empty folders, a Tovu icon appears|mkdir -p .local/share .config/menus|mkdir -p .local/share/icons/hicolor/32x32/apps && touch .local/share/icons/hicolor/32x32/apps/1A2B_tovu.0.png|refused"
    "an old Wine entry kept, nothing added|mkdir -p .local/share/applications/wine && touch .local/share/applications/wine/old.desktop|:|ok"
    "an old Wine entry kept, another added|mkdir -p .local/share/applications/wine && touch .local/share/applications/wine/old.desktop|touch .local/share/applications/wine/new.desktop|refused"
    "other programs' files added|mkdir -p .local/share|mkdir -p .local/share/fonts .config/menus && touch .local/share/fonts/a.ttf|ok"
)
for row in "${cases[@]}"; do
    IFS='|' read -r name setup change expect <<<"$row"
    home="$work/home-${name// /-}"
    mkdir -p "$home"
    out=$(cd "$home" && HOME=$home bash -c "
        set -euo pipefail
        root='$repo'
        source \"\$root/scripts/common.sh\"
        $setup
        use_wine_prefix '$work/prefix'
        $change
        host_home_untouched" 2>&1) && got=ok || got=refused
    if [[ $got != "$expect" ]]; then
        fail "$name: expected $expect, got $got: $out"
    elif [[ $got == refused && $out != *"Wine wrote into this machine's home folder"* ]]; then
        fail "$name: refused without saying why: $out"
    elif [[ $got == ok && $out != *"ok: nothing of Wine's was written"* ]]; then
        fail "$name: passed without its line: $out"
    else
        echo "ok: $name"
    fi
done

# A command that stops a script names the script, the line and the command, also inside a
# function and a command substitution; a failure in a test (`|| ...`) says nothing.
cat >"$work/stops.sh" <<'SCRIPT'
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
source "$1/scripts/common.sh"
false || echo "a tested failure goes on"
look() { find "$root/not-there" | sort; }
found=$(look)
echo "not reached: $found"
SCRIPT
rc=0
out=$(bash "$work/stops.sh" "$repo" 2>&1) || rc=$?
if [[ $rc -eq 0 || $out == *"not reached"* ]]; then
    fail "a failed command did not stop the script (status $rc): $out"
elif [[ $out != *"a tested failure goes on"* ]]; then
    fail "a failure under || stopped the script: $out"
elif [[ $out != *'error: stops.sh, line 6: `found=$(look)` failed with status 1'* ]]; then
    fail "the stop does not name the script, line and command: $out"
elif [[ $out != *'line 5: `sort` failed with status 1'* ]]; then
    fail "the failure inside the function is not named where it happens: $out"
else
    echo "ok: a stop names the script, the line and the command"
fi

[[ $failures -eq 0 ]] || { echo "$failures failed"; exit 1; }
