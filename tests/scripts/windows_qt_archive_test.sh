#!/usr/bin/env bash
# scripts/windows-qt.sh --cached taking Qt for Windows from an archive of its folder: the known
# archive is unpacked whole into the cache; an archive whose bytes are not the listed ones, or one
# under another key, is not; a folder already complete is kept as it is.
# Usage: windows_qt_archive_test.sh REPOSITORY
#   It tests with the archive of this machine's key in ${TOVU_QT_ARCHIVES:-REPOSITORY/../shared/cache/qt-mingw}.
#   77: there is none, or Qt's packages and the compilers are not installed (the key names them).
set -euo pipefail
repo=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$(TOVU_QT_CACHE="$work/probe" bash "$repo/scripts/windows-qt.sh" --prefix 2>/dev/null) ||
    { echo "skipped: Qt's packages are not installed"; exit 77; }
key=$(basename "$prefix")
archive=${TOVU_QT_ARCHIVES:-$repo/../shared/cache/qt-mingw}/$key.tar.xz
[[ -f $archive ]] || { echo "skipped: no archive $archive to test with"; exit 77; }
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# name | how the archives folder is made | what the cache holds before | status | said | complete after
cases=(
    "no archive|:|:|1||no"
    "the known archive|cp \"\$archive\" a/|:|0|SHA-256 checked|yes"
    "one byte changed|cp \"\$archive\" a/ && printf x >>\"a/$key.tar.xz\"|:|2|is not the archive this script knows|no"
    "another key's name|cp \"\$archive\" a/other-000000000000.tar.xz|:|1|No archive in|no"
    "already complete, a changed archive beside|cp \"\$archive\" a/ && printf x >>\"a/$key.tar.xz\"|mkdir -p \"c/$key\" && touch \"c/$key/.complete\"|0||yes"
)
for row in "${cases[@]}"; do
    IFS='|' read -r name make_archives before expect said complete <<<"$row"
    dir="$work/${name// /-}"
    mkdir -p "$dir/a" "$dir/c"
    (cd "$dir" && eval "$make_archives" && eval "$before")
    status=0
    out=$(TOVU_QT_CACHE="$dir/c" TOVU_QT_ARCHIVES="$dir/a" bash "$repo/scripts/windows-qt.sh" --cached 2>&1) || status=$?
    [[ $status == "$expect" ]] || fail "$name: status $status, not $expect: $out"
    [[ -z $said || $out == *"$said"* ]] || fail "$name: did not say \"$said\": $out"
    if [[ $complete == yes ]]; then
        [[ -f $dir/c/$key/.complete ]] || fail "$name: no complete folder in the cache"
    else
        [[ ! -e $dir/c/$key ]] || fail "$name: a folder $key was left in the cache"
    fi
    leftover=$(find "$dir/c" -maxdepth 1 -name '.unpack.*')
    [[ -z $leftover ]] || fail "$name: an unpacking folder was left: $leftover"
done
# The unpacked folder is the archive's, entry for entry.
if [[ -d $work/the-known-archive/c/$key ]]; then
    listed=$(tar -tJf "$archive" | sed 's#/$##' | sort)
    unpacked=$(cd "$work/the-known-archive/c" && find "$key" | sort)
    [[ $listed == "$unpacked" ]] || fail "the unpacked folder differs from the archive's list"
fi
((failures == 0)) || exit 1
echo "windows-qt.sh archives: ${#cases[@]} cases as expected"
