#!/usr/bin/env bash
# dist/windows/reproducible-staging.cmake, the step CPack runs on the Windows packages' staging
# folder before it packs it, run on a small staging folder: the uninstaller's lists name every file
# and every folder, sorted, each folder after the folders in it; with SOURCE_DATE_EPOCH every file,
# hidden file, folder (the staging folder too) and link takes that time, and a file a link points to
# outside the folder keeps its own; without it no time changes; a SOURCE_DATE_EPOCH that is no
# number of seconds stops it.
# Usage: reproducible_staging_test.sh REPOSITORY
set -euo pipefail
script=$(cd "$1" && pwd)/dist/windows/reproducible-staging.cmake
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
old=1500000000

# stage DIR: a staging folder as CPack leaves it, made in an order that is not the names' order,
# every entry with the time $old; outside.txt lies beside it.
stage() {
    mkdir -p "$1/stage/doc" "$1/stage/bin/platforms"
    echo text >"$1/stage/doc/.hidden"
    ln -s ../../outside.txt "$1/stage/doc/link.txt"
    echo dll >"$1/stage/bin/platforms/qwindows.dll"
    echo exe >"$1/stage/bin/tovu.exe"
    echo outside >"$1/outside.txt"
    find "$1" -exec touch -h -d "@$old" {} +
}
# times DIR: each entry of DIR/stage (the folder itself as ".") with its time, links not followed.
times() { (cd "$1/stage" && find . -printf '%p %T@\n' | sed 's/\.0*$//' | sort); }
# The step as CPack runs it, then the two lists it leaves for the uninstaller.
cat >"$work/run.cmake" <<EOF
include($script)
message("\${CPACK_NSIS_DELETE_FILES}\${CPACK_NSIS_DELETE_DIRECTORIES}")
EOF
expected_lists='  Delete "$INSTDIR\bin\platforms\qwindows.dll"
  Delete "$INSTDIR\bin\tovu.exe"
  Delete "$INSTDIR\doc\.hidden"
  Delete "$INSTDIR\doc\link.txt"
  RMDir "$INSTDIR\doc"
  RMDir "$INSTDIR\bin\platforms"
  RMDir "$INSTDIR\bin"'

#   name | SOURCE_DATE_EPOCH ("-": not set) | expect: the staged entries' time, or "fails"
cases=(
    "a release's time|1797284807|1797284807"
    "no SOURCE_DATE_EPOCH|-|$old"
    "a SOURCE_DATE_EPOCH that is no number|yesterday|fails"
)
for row in "${cases[@]}"; do
    IFS='|' read -r name epoch expect <<<"$row"
    dir="$work/${name// /-}"
    stage "$dir"
    environment=(-u SOURCE_DATE_EPOCH)
    [ "$epoch" = - ] || environment=("SOURCE_DATE_EPOCH=$epoch")
    rc=0
    out=$(env "${environment[@]}" cmake "-DCPACK_TEMPORARY_DIRECTORY=$dir/stage" -P "$work/run.cmake" 2>&1) || rc=$?
    if [ "$expect" = fails ]; then
        if [[ $rc -ne 0 && $out == *"SOURCE_DATE_EPOCH must be seconds since 1970, not 'yesterday'"* ]]; then
            echo "ok: $name"
        else
            fail "$name: exit status $rc: $out"
        fi
        continue
    fi
    wrong=$(times "$dir" | awk -v t="$expect" '$2 != t')
    outside=$(stat -c %Y "$dir/outside.txt")
    if [[ $rc -ne 0 ]]; then
        fail "$name: exit status $rc: $out"
    elif [[ $out != "$expected_lists" ]]; then
        fail "$name: the uninstaller's lists are
$out
not
$expected_lists"
    elif [[ $(times "$dir" | wc -l) -ne 8 ]]; then
        fail "$name: the staging folder is not as staged: $(times "$dir")"
    elif [[ -n $wrong ]]; then
        fail "$name: these do not have the time $expect: $wrong"
    elif [[ $outside -ne $old ]]; then
        fail "$name: the file a link points to outside the folder took the time $outside"
    else
        echo "ok: $name"
    fi
done

[[ $failures -eq 0 ]] || { echo "$failures failed"; exit 1; }
