#!/usr/bin/env bash
# Shows what a screen reader gets from Tovu. Starts the built tovu under a virtual X server with a
# private D-Bus session and the accessibility (AT-SPI) bus, and walks its accessibility tree with
# scripts/atspi_walk.py: every object with its role, name, description, text, states, relations
# and interfaces, then Run and Stop pressed through AT-SPI, a failing pass, the same failure again,
# a good pass and a Tab walk, each step with what it sends (announcements, name and description
# changes, focus). First it starts Tovu once without settings and presses Run and Stop there.
# With --orca it also runs the Orca screen reader (if installed: apt-get install orca) and ends
# with what Orca said. Not part of the tests: run it by hand and read its output.
# Installs what is missing (xvfb, xdotool, dbus, at-spi2-core, python3-pyatspi) with apt-get.
# Usage: scripts/atspi-walk.sh [--orca] [path/to/tovu]
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
packages=(xvfb xdotool dbus at-spi2-core python3-pyatspi)
source "$root/scripts/common.sh"

orca=0
if [[ ${1:-} == --orca ]]; then
  orca=1
  shift
  command -v orca >/dev/null || die "--orca needs the screen reader Orca: apt-get install orca"
fi
install_missing

tovu=$(realpath "${1:-$root/build/tovu}")
[[ -x $tovu ]] || die "$tovu is not built (bash scripts/run.sh or bash scripts/test.sh builds it)"
launcher=/usr/libexec/at-spi-bus-launcher
[[ -x $launcher ]] || die "$launcher is missing (apt-get install at-spi2-core)"

work=$(scratch_dir tovu-atspi)
remove_at_exit "$work"
# first/: no Tovu.bin. watched/: a Tovu.bin naming meas/ and dat/, and a Meas.txt with one reading.
mkdir -p "$work/first" "$work/watched/meas" "$work/watched/dat"
write_tovu_bin "$work/watched/Tovu.bin" "$work/watched/meas" "$work/watched/dat" 1500
printf '2,1234567890,12.5,-2.5\n' >"$work/watched/meas/Meas.txt"

export LC_ALL=C.UTF-8
start_x_server
timeout 180 dbus-run-session -- bash -uo pipefail -c '
  tovu=$1 launcher=$2 walker=$3 work=$4 orca=$5
  "$launcher" --launch-immediately >/dev/null 2>&1 & pids=($!)
  trap "kill \${pids[*]} 2>/dev/null; wait" EXIT
  if [[ $orca == 1 ]]; then
    HOME=$work/home orca --debug-file="$work/orca.log" >/dev/null 2>&1 & pids+=($!)
    disown $!  # it is ended at exit; no word from the shell about how
    sleep 4
  fi
  # Qt talks to assistive technology only when one asks for it; without a screen reader, ask here.
  export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb
  run() {  # run DIR [WALKER OPTIONS]: tovu in DIR, walked
    local dir=$1 pid rc=0
    shift
    (cd "$dir" && exec "$tovu" >tovu.log 2>&1) & pid=$!
    /usr/bin/python3 "$walker" "$@" || rc=$?
    kill $pid 2>/dev/null
    wait $pid 2>/dev/null
    return $rc
  }
  run "$work/first" "$work/first" --first-start && run "$work/watched" "$work/watched/meas"
  rc=$?
  if [[ $orca == 1 ]]; then
    echo
    echo "== What Orca said"
    sed -n "s/^[0-9:.]* - SPEECH OUTPUT: \(.*\){.*}$/   \1/p" "$work/orca.log"
  fi
  exit $rc
' atspi-walk "$tovu" "$launcher" "$root/scripts/atspi_walk.py" "$work" "$orca" \
  2> >(grep -v "Failed to set fd limit" >&2)
