#!/usr/bin/env bash
# The run command; `bash scripts/run.sh --help` says what it does.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# xvfb and xauth give `xvfb-run`, which Tovu names when it finds no display.
packages=(cmake g++ make qt6-base-dev qt6-qpa-plugins fonts-dejavu-core xvfb xauth)
source "$root/scripts/common.sh"

usage() {
    cat <<'TEXT'
Usage: bash scripts/run.sh [--demo] [TOVU ARGUMENT...]
       bash scripts/run.sh --build-only
       bash scripts/run.sh --help

Installs what running Tovu needs and is missing (Debian packages, with apt-get: as root, or
through sudo), builds tovu into build/tovu with tovu-headless (the same without a window, for a
PC without a screen) and the companion programs tovu-producer and tovu-dump beside it (the build
folder the test command uses too), and starts tovu in the current directory, where it keeps its
settings file Tovu.bin. Can be run again at any time: it builds only what changed.

  --demo   start the demo instead: tovu-producer writes a new reading every 3 s into
           build/demo/meas/Meas.txt and tovu, in build/demo with its own Tovu.bin, passes each
           one on to build/demo/dat/Meas.dat; closing the window ends both
  --build-only
           build, and start nothing: for a PC without a screen, where build/tovu-headless
           runs the station
  --help   (or -h) show this text and start nothing, wherever it stands on the command line

Every other argument goes to tovu as it is, e.g. --run (press Run at once), --history FILE.
`build/tovu --help` lists tovu's own options. Without a display (no desktop session) tovu
says so and exits; `xvfb-run build/tovu` or `xvfb-run bash scripts/run.sh --demo` then runs it
on a virtual one (this script installs xvfb-run). On a PC without a screen use
build/tovu-headless instead (`build/tovu-headless --help`).
TEXT
}

demo=false
build_only=false
args=()
for arg in "$@"; do
    case $arg in
        --help | -h) usage; exit 0 ;;
        --demo) demo=true ;;
        --build-only) build_only=true ;;
        *) args+=("$arg") ;;
    esac
done
$demo && [[ ${#args[@]} -gt 0 ]] && die "--demo takes no other arguments (given: ${args[*]})"
$build_only && { $demo || [[ ${#args[@]} -gt 0 ]]; } && die "--build-only takes no other arguments"

install_missing
# The tests and benchmarks are configured (not built) once their packages are there, so that
# build/ stays the same for the test command.
tests=OFF
is_installed libgtest-dev && tests=ON
bench=OFF
is_installed libbenchmark-dev && bench=ON
configure_preset dev -DTOVU_BUILD_TESTS=$tests -DTOVU_BUILD_BENCH=$bench
build "$root/build" tovu tovu_headless tovu_producer tovu_dump
if $build_only; then
    say "Built $root/build/tovu, tovu-headless, tovu-producer and tovu-dump"
    exit 0
fi
if $demo; then
    exec bash "$root/scripts/demo.sh" "$root/build"
fi
say "Starting $root/build/tovu in $(pwd)"
exec "$root/build/tovu" "${args[@]}"
