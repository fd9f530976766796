#!/usr/bin/env bash
# Checks that a release is rebuilt bit for bit: makes it twice with scripts/release.sh, from two
# clones of the commit checked out, in two folders of other names and depths, one after the other
# (the second also with another time zone, locale and umask, and on a tmpfs where /dev/shm is one,
# so that a folder's files are read in another order), and compares the two SHA256SUMS. For
# each artefact that differs, diffoscope says how: the first lines of its report are printed, the
# whole report is kept. Both release folders (a/ and b/), the runs' logs and the reports
# (diffoscope/) are left in build-release-check/.
#   scripts/release-check.sh                      builds twice and compares
#   scripts/release-check.sh --compare DIR1 DIR2 [REPORTS]
#                                                 compares two release folders made elsewhere (a
#                                                 download and its rebuild, say); diffoscope's
#                                                 reports go to REPORTS (build-release-check/diffoscope)
# Exits 0 when every artefact is the same in both, 1 when one differs or is missing from one.
# Installs what is missing (git, diffoscope-minimal) with apt-get, like the other scripts.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
packages=(git)
source "$root/scripts/common.sh"

usage() { echo "usage: scripts/release-check.sh [--compare DIR1 DIR2 [REPORTS]]" >&2; exit 2; }
case ${1:-} in
    "") [ $# -eq 0 ] || usage; mode=build ;;
    --compare) [ $# -eq 3 ] || [ $# -eq 4 ] || usage; mode=compare ;;
    *) usage ;;
esac
command -v diffoscope >/dev/null 2>&1 || packages+=(diffoscope-minimal)
install_missing

# compare DIR1 DIR2 REPORTS: compares two release folders by their SHA256SUMS; for each artefact
# that differs, diffoscope's report goes to REPORTS/<artefact>.diffoscope.txt and its first lines
# are printed. Returns 1 when an artefact differs or is in one folder only.
compare() {
    local one=$1 two=$2 reports=$3 dir name differs=0 sum_one sum_two
    for dir in "$one" "$two"; do
        [ -f "$dir/SHA256SUMS" ] || die "no SHA256SUMS in $dir"
        # Each folder as its SHA256SUMS says: a file changed after it was made is not compared.
        (cd "$dir" && sha256sum --quiet --strict -c SHA256SUMS) || die "the files in $dir do not match its SHA256SUMS (above)"
    done
    say "SHA256SUMS of $one"
    cat "$one/SHA256SUMS"
    say "SHA256SUMS of $two"
    cat "$two/SHA256SUMS"
    if cmp -s "$one/SHA256SUMS" "$two/SHA256SUMS"; then
        say "Identical: $(wc -l <"$one/SHA256SUMS") files, the same bytes in both"
        return 0
    fi
    mkdir -p "$reports"
    say "They differ"
    while read -r name; do
        sum_one=$(awk -v n="$name" '$2 == n { print $1 }' "$one/SHA256SUMS")
        sum_two=$(awk -v n="$name" '$2 == n { print $1 }' "$two/SHA256SUMS")
        if [ -z "$sum_one" ] || [ -z "$sum_two" ]; then
            echo "only in $([ -n "$sum_one" ] && echo "$one" || echo "$two"): $name"
            differs=1
        elif [ "$sum_one" = "$sum_two" ]; then
            echo "same: $name"
        else
            differs=1
            local report="$reports/$name.diffoscope.txt" rc=0
            echo "DIFFERENT: $name (diffoscope's report: $report; its first lines:)"
            diffoscope --no-progress --text "$report" --max-text-report-size 2000000 \
                "$one/$name" "$two/$name" >/dev/null 2>"$report.err" || rc=$?
            # 1: differences found and reported; anything else: diffoscope itself failed.
            [ $rc -eq 1 ] || { cat "$report.err" >&2; die "diffoscope failed on $name (status $rc)"; }
            head -n 40 "$report" | sed 's/^/    /'
        fi
    done < <(cat "$one/SHA256SUMS" "$two/SHA256SUMS" | awk '{ print $2 }' | sort -u)
    return "$differs"
}

check=$root/build-release-check
if [ "$mode" = compare ]; then
    reports=${4:-$check/diffoscope}
    rm -rf "$reports"
    rc=0
    compare "$(cd "$2" && pwd)" "$(cd "$3" && pwd)" "$reports" || rc=$?
    exit "$rc"
fi

git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1 || die "$root is not a git clone"
commit=$(git -C "$root" rev-parse HEAD)
[ -z "$(git -C "$root" status --porcelain --untracked-files=normal)" ] \
    || say "Note: the tree has changes that are not committed; they are not in what is checked (the commit $commit)"
rm -rf "$check"
mkdir -p "$check"
start_steps

# release NAME CLONE UMASK [ENV...]: clones the commit into CLONE, runs scripts/release.sh there
# with that umask and environment, and keeps its release folder as $check/NAME.
release() {
    local name=$1 clone=$2 mask=$3 log="$check/$1.log" made
    shift 3
    git clone --quiet --no-checkout "$root" "$clone"
    git -C "$clone" checkout --quiet --detach "$commit"
    say "Release $name: from $clone, on $(stat -f -c %T "$clone") (log: $log)"
    (cd "$clone" && umask "$mask" && env "$@" bash scripts/release.sh) >"$log" 2>&1 \
        || { tail -n 40 "$log" >&2; die "scripts/release.sh failed in $clone (log above)"; }
    if grep -q '^(no Windows installer or ZIP' "$log"; then
        echo "Release $name has no Windows installer or ZIP: Qt for Windows is not here"
    fi
    made=("$clone"/release/*)
    if [ ${#made[@]} -ne 1 ] || [ ! -d "${made[0]}" ]; then
        die "scripts/release.sh left no single release folder in $clone/release"
    fi
    cp -r "${made[0]}" "$check/$name"
    step_done "release $name"
}

# Qt for Windows into the cache, where both clones find it, when it is only in the archive beside
# this repository (the clones have none beside them).
cached=0
bash "$root/scripts/windows-qt.sh" --cached >/dev/null || cached=$?
[ "$cached" -le 1 ] || die "scripts/windows-qt.sh --cached failed (status $cached): an archive of Qt for Windows that is not the one it lists?"
first=$(scratch_dir tovu-release-a)
remove_at_exit "$first"
# The second on another file system where there is one: a tmpfs, which reads a folder's files in
# another order than ext4 (the order in which they were made, not that of their names' hashes).
elsewhere=${TMPDIR:-/tmp}
if [ "$(stat -f -c %T /dev/shm 2>/dev/null)" = tmpfs ] && [ -w /dev/shm ]; then
    elsewhere=/dev/shm
fi
second=$(TMPDIR=$elsewhere scratch_dir tovu-release-b)
remove_at_exit "$second"
release a "$first/tovu" 0022
# The second: later, at a longer path, with another umask, time zone and locale, its build folders
# on that file system too.
release b "$second/another/deeper/folder/tovu-clone" 0002 "TMPDIR=$second" TZ=Pacific/Auckland LC_ALL=C LANG=C
rc=0
compare "$check/a" "$check/b" "$check/diffoscope" || rc=$?
echo
print_steps
exit "$rc"
