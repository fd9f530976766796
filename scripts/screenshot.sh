#!/usr/bin/env bash
# Makes docs/screenshot.png: starts build/tovu under Xvfb in a scratch current directory that holds
# a Tovu.bin, a Meas.txt with one reading and a history file with the readings of the four hours
# before (so the trend strip has something to show), presses Run from the keyboard, waits for the
# pass, and captures the window; then rests the mouse on the second sparkline and captures the
# window with its tool tip into docs/screenshot-tooltip.png.
# Needs the Debian packages xvfb, xauth, xdotool and imagemagick (for `import`), and a built
# build/tovu (see the README). Usage: scripts/screenshot.sh [path/to/tovu] [output.png]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
tovu=$(realpath "${1:-$root/build/tovu}")
out=$(realpath -m "${2:-$root/docs/screenshot.png}")
tip_out="${out%.png}-tooltip.png"
for tool in xvfb-run xdotool import; do
  command -v "$tool" >/dev/null || { echo "screenshot: $tool is missing (apt-get install xvfb xauth xdotool imagemagick)" >&2; exit 1; }
done
[[ -x $tovu ]] || { echo "screenshot: $tovu is not built" >&2; exit 1; }

work=$(mktemp -d /tmp/tovu-shot.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/meas" "$work/dat" "$(dirname "$out")"

# Tovu.bin: Meas.txt directory, Meas.dat directory (256 bytes each, space-filled), 256 zero bytes,
# Idle 1500 (int32 LE), Sampling 120 (int16 LE).
{
  printf '%-256s' "$work/meas"
  printf '%-256s' "$work/dat"
  head -c 256 /dev/zero
  printf '\xdc\x05\x00\x00\x78\x00'
} >"$work/Tovu.bin"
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

echo "== capturing $tovu into $out"
cd "$work"
# The steps run inside the virtual X server's session.
xvfb-run -a -s '-screen 0 640x400x24' bash -euo pipefail -c '
  "$1" --history history.csv & pid=$!
  trap "kill $pid 2>/dev/null || true" EXIT
  id=$(timeout 20 xdotool search --sync --onlyvisible --name "^Tovu " | head -1)
  xdotool windowfocus --sync "$id"
  # Start-up focus is in the Meas.txt box; two Tabs reach Run.
  xdotool key --delay 100 Tab Tab space
  for _ in $(seq 100); do [[ -s dat/Meas.dat ]] && break; sleep 0.2; done
  [[ -s dat/Meas.dat ]] || { echo "screenshot: no Meas.dat was written" >&2; exit 1; }
  sleep 1.2  # let the clock tick and the window repaint
  import -window "$id" "$2"
  # The tool tip is a window of its own: capture the screen around both.
  eval "$(xdotool getwindowgeometry --shell "$id")"
  xdotool mousemove --window "$id" 130 140 sleep 0.2 mousemove --window "$id" 135 145
  sleep 2
  import -window root -crop "$((WIDTH + 40))x$((HEIGHT + 70))+$X+$Y" +repage "$3"
' screenshot "$tovu" "$out" "$tip_out"
echo "== wrote $out and $tip_out"
