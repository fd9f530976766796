#!/usr/bin/env bash
# Without a display tovu says how to get one, and names tovu-headless for a PC without a screen, and
# exits 1 instead of aborting inside Qt: both when no display is named and when the named one cannot
# be opened.
# Usage: no_display_test.sh path/to/tovu
set -uo pipefail
tovu=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

failed=0
expect_hint() {  # name, then the command
  local name=$1 out rc
  shift
  out=$(timeout 20 "$@" 2>&1)
  rc=$?
  if [[ $rc -ne 1 ]] || ! grep -qF "xvfb-run $tovu\`" <<<"$out" || ! grep -qF 'tovu-headless --settings --meas-txt DIR' <<<"$out"; then
    echo "FAIL: $name: exit code $rc, output:"
    echo "$out"
    failed=1
  else
    echo "ok: $name"
  fi
}

expect_hint "no display named" env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$tovu"
if [[ -e /tmp/.X11-unix/X4242 ]]; then
  echo "skipped: display :4242 exists here"
else
  expect_hint "display cannot be opened" env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:4242 "$tovu"
fi
[[ -z $(ls -A "$work") ]] || { echo "FAIL: files were left: $(ls -A "$work")"; failed=1; }
exit $failed
