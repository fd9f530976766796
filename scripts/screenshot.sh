#!/usr/bin/env bash
# Makes docs/screenshot.png: starts build/tovu under Xvfb in a scratch current directory that holds
# a Tovu.bin, a Meas.txt with one reading and a history file with the readings of the four hours
# before (so the trend strip has something to show), presses Run from the keyboard, waits for the
# pass, and captures the window; then rests the mouse on the second sparkline and captures the
# window with its tool tip into docs/screenshot-tooltip.png.
# Installs what is missing (xvfb, xdotool, and imagemagick for `import`) with apt-get; needs a
# built build/tovu (bash scripts/run.sh builds it). Usage: scripts/screenshot.sh [path/to/tovu] [output.png]
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
packages=(xvfb xdotool imagemagick)
source "$root/scripts/common.sh"

tovu=$(realpath "${1:-$root/build/tovu}")
out=$(realpath -m "${2:-$root/docs/screenshot.png}")
tip_out="${out%.png}-tooltip.png"
[[ -x $tovu ]] || die "$tovu is not built (bash scripts/run.sh builds it)"
install_missing

work=$(scratch_dir tovu-shot)
remove_at_exit "$work"
mkdir -p "$work/meas" "$work/dat" "$(dirname "$out")"
write_tovu_bin "$work/Tovu.bin" "$work/meas" "$work/dat" 1500
printf '4,1234567890,12.5,-2.5,101.25,0.75\r\n' >"$work/meas/Meas.txt"

# history.csv: 238 readings, one a minute up to a minute ago, drifting towards the reading above;
# for twenty minutes the count is 3, which leaves a gap in the fourth line.
now=$(date +%s)
{
  printf 'Time,Count,Stamp,M0,M1,M2,M3\r\n'
  awk 'BEGIN {
    srand(7)
    for (k = 238; k >= 1; k--) {
      count = (k >= 150 && k < 170) ? 3 : 4
      m3 = count == 4 ? sprintf("%.3f", 0.75 + 0.12 * sin(k / 30) + 0.02 * rand()) : "0"
      printf "%d %d,%d,%.3f,%.3f,%.3f,%s\n", k, count, 1234567890 - k,
        12.5 + 1.5 * sin(k / 40) + 0.2 * rand(), -2.5 - 0.6 * sin(k / 17) + 0.1 * rand(),
        101.25 - 0.01 * k + 0.3 * sin(k / 9), m3
    }
  }' | while read -r k fields; do
    printf -v when '%(%Y-%m-%dT%H:%M:%S%z)T' "$((now - 60 * k))"
    printf '%s:%s,%s\r\n' "${when:0:22}" "${when:22}" "$fields"
  done
} >"$work/history.csv"

say "Capturing $tovu into $out"
cd "$work"
start_x_server 640x400x24
"$tovu" --history history.csv &
pid=$!
on_exit "kill $pid 2>/dev/null"
id=$(timeout 20 xdotool search --sync --onlyvisible --name "^Tovu " | head -1) || true
[[ -n $id ]] || die "the window did not appear"
xdotool windowfocus --sync "$id"
# Start-up focus is in the Meas.txt box; two Tabs reach Run.
xdotool key --delay 100 Tab Tab space
for _ in $(seq 100); do [[ -s dat/Meas.dat ]] && break; sleep 0.2; done
[[ -s dat/Meas.dat ]] || die "no Meas.dat was written"
sleep 1.2  # let the clock tick and the window repaint
import -window "$id" "$out"
# The tool tip is a window of its own: capture the screen around both.
eval "$(xdotool getwindowgeometry --shell "$id")"
xdotool mousemove --window "$id" 130 140 sleep 0.2 mousemove --window "$id" 135 145
sleep 2
import -window root -crop "$((WIDTH + 40))x$((HEIGHT + 70))+$X+$Y" +repage "$tip_out"
say "Wrote $out and $tip_out"
