#!/usr/bin/env bash
# The comparison of two release folders (scripts/release-check.sh --compare), on two small folders
# of a source archive and a text file with their SHA256SUMS: the same bytes pass; an archive packed
# at another time differs, and diffoscope's first lines name the two times; a file in one folder
# only, and a file changed after its SHA256SUMS was written, fail and say so.
# Usage: release_check_test.sh REPOSITORY. Exits 77 (skipped) without diffoscope.
set -euo pipefail
repo=$(cd "$1" && pwd)
command -v diffoscope >/dev/null || { echo "skipped: diffoscope is not installed (apt-get install diffoscope-minimal)"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# release DIR STAMP: a release folder with tovu-0.tar.gz (one file, packed with the time STAMP) and
# notes.txt, and their SHA256SUMS.
release() {
    mkdir -p "$1/src/tovu-0"
    echo "int main() { return 0; }" >"$1/src/tovu-0/main.cpp"
    tar -C "$1/src" --sort=name --owner=0 --group=0 --numeric-owner --mtime="$2" -cf - tovu-0 | gzip -9n >"$1/tovu-0.tar.gz"
    rm -r "$1/src"
    echo "Tovu 0" >"$1/notes.txt"
    (cd "$1" && sha256sum notes.txt tovu-0.tar.gz >SHA256SUMS)
}

# One case: the second folder made by CHANGE (run in it), the comparison's exit status EXPECT and
# what its output must hold, SAYS (a |-free text; "a;b" for two).
#   name | stamp of the second archive | change | expect | says
cases=(
    "the same bytes|2001-01-01 00:00:00Z|:|0|Identical: 2 files"
    "an archive packed at another time|2002-02-02 00:00:00Z|:|1|DIFFERENT: tovu-0.tar.gz;same: notes.txt;2001-01-01;2002-02-02"
    "a file in one folder only|2001-01-01 00:00:00Z|echo more >extra.txt && sha256sum extra.txt notes.txt tovu-0.tar.gz >SHA256SUMS|1|only in;: extra.txt"
    "a file changed after its SHA256SUMS|2001-01-01 00:00:00Z|echo changed >notes.txt|1|do not match its SHA256SUMS"
)
for row in "${cases[@]}"; do
    IFS='|' read -r name stamp change expect says <<<"$row"
    case_dir="$work/${name// /-}"
    release "$case_dir/one" "2001-01-01 00:00:00Z"
    release "$case_dir/two" "$stamp"
    (cd "$case_dir/two" && eval "$change")
    rc=0
    out=$(bash "$repo/scripts/release-check.sh" --compare "$case_dir/one" "$case_dir/two" "$case_dir/reports" 2>&1) || rc=$?
    missing=()
    IFS=';' read -r -a wanted <<<"$says"
    for text in "${wanted[@]}"; do
        [[ $out == *"$text"* ]] || missing+=("$text")
    done
    if [[ $rc -ne $expect ]]; then
        fail "$name: exit status $rc, expected $expect: $out"
    elif [[ ${#missing[@]} -gt 0 ]]; then
        fail "$name: the output does not say '${missing[*]}': $out"
    elif [[ $expect -eq 1 && $says == DIFFERENT* && ! -s $case_dir/reports/tovu-0.tar.gz.diffoscope.txt ]]; then
        fail "$name: no diffoscope report kept in $case_dir/reports"
    else
        echo "ok: $name"
    fi
done

[[ $failures -eq 0 ]] || { echo "$failures failed"; exit 1; }
