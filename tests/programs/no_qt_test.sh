#!/usr/bin/env bash
# tovu-headless loads no Qt library: ldd lists what the dynamic loader would load for it, and no
# libQt is among them. The same look at tovu, when it is given, must find Qt, so that a listing
# that went wrong cannot pass for a clean one.
# Usage: no_qt_test.sh TOVU_HEADLESS [TOVU]
set -euo pipefail
headless=$1
tovu=${2:-}

say() { printf '%s\n' "$*"; }
die() { printf 'FAIL: %s\n' "$*" >&2; exit 1; }

libraries=$(ldd "$headless") || die "ldd could not list the libraries of $headless"
grep -q 'libc\.so' <<<"$libraries" || die "ldd's list for $headless names no libc: $libraries"
if grep -i 'libQt' <<<"$libraries"; then
    die "$headless loads Qt (above)"
fi
say "ok: $headless loads $(grep -c '=>' <<<"$libraries") libraries, none of Qt's"
if [[ -n $tovu ]]; then
    grep -q 'libQt6Widgets' <<<"$(ldd "$tovu")" || die "the same check finds no Qt in $tovu: it cannot tell"
    say "ok: the same check finds Qt in $tovu"
fi
