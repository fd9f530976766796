#!/usr/bin/env bash
# Makes docs/screenshot.png: starts build/tovu under Xvfb in a scratch current directory that holds
# a Tovu.bin and a Meas.txt with one reading, presses Run from the keyboard, waits for the pass,
# and captures the window.
# Needs the Debian packages xvfb, xauth, xdotool and imagemagick (for `import`), and a built
# build/tovu (see the README). Usage: scripts/screenshot.sh [path/to/tovu] [output.png]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
tovu=$(realpath "${1:-$root/build/tovu}")
out=$(realpath -m "${2:-$root/docs/screenshot.png}")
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

echo "== capturing $tovu into $out"
cd "$work"
# The steps run inside the virtual X server's session.
xvfb-run -a -s '-screen 0 640x400x24' bash -euo pipefail -c '
  "$1" & pid=$!
  trap "kill $pid 2>/dev/null || true" EXIT
  id=$(timeout 20 xdotool search --sync --onlyvisible --name "^Tovu " | head -1)
  xdotool windowfocus --sync "$id"
  # Start-up focus is in the Meas.txt box; two Tabs reach Run.
  xdotool key --delay 100 Tab Tab space
  for _ in $(seq 100); do [[ -s dat/Meas.dat ]] && break; sleep 0.2; done
  [[ -s dat/Meas.dat ]] || { echo "screenshot: no Meas.dat was written" >&2; exit 1; }
  sleep 1.2  # let the clock tick and the window repaint
  import -window "$id" "$2"
' screenshot "$tovu" "$out"
echo "== wrote $out"
