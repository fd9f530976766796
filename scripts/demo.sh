#!/usr/bin/env bash
# The demo: a folder with its own Tovu.bin whose two directories lie inside it (meas/ and dat/),
# tovu-producer writing a new reading to meas/Meas.txt every 3 s, each file stamped a minute after
# the one before so that Tovu acts on every reading, and Tovu started in that folder with Run
# pressed. Closing Tovu's window stops the producer.
# Usage: scripts/demo.sh [BUILD_DIR]   (default build/; `bash scripts/run.sh --demo` builds first)
# The folder is $TOVU_DEMO_DIR, by default BUILD_DIR/demo; its old readings are removed.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/scripts/common.sh"

build=$(realpath "${1:-$root/build}")
demo=$(realpath -m "${TOVU_DEMO_DIR:-$build/demo}")
for program in tovu tovu-producer; do
    [[ -x $build/$program ]] || die "$build/$program is not built (bash scripts/run.sh --demo builds it)"
done
mkdir -p "$demo/meas" "$demo/dat"
rm -f "$demo/meas/Meas.txt" "$demo/dat/Meas.dat"
write_tovu_bin "$demo/Tovu.bin" "$demo/meas" "$demo/dat" 500

say "Starting the demo measuring program: a reading every 3 s in $demo/meas/Meas.txt"
"$build/tovu-producer" "$demo/meas" --every 3 --mtime-step 60 &
producer=$!
on_exit "kill $producer 2>/dev/null; wait $producer 2>/dev/null"
for _ in $(seq 50); do
    [[ -f $demo/meas/Meas.txt ]] && break
    kill -0 "$producer" 2>/dev/null || die "tovu-producer stopped"
    sleep 0.1
done

say "Starting Tovu in $demo with Run pressed; it writes each reading to $demo/dat/Meas.dat"
echo "Close Tovu's window to end the demo."
cd "$demo"
"$build/tovu" --run
