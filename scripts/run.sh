#!/usr/bin/env bash
# Installs what running needs (Debian packages, with apt-get), builds Tovu into build/tovu and the
# companion programs beside it, and starts Tovu in the current directory, where it keeps its
# settings file Tovu.bin. Other arguments go to tovu (e.g. --run).
#   bash scripts/run.sh --demo   starts the demo instead (see scripts/demo.sh)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
packages=(cmake g++ make qt6-base-dev qt6-qpa-plugins fonts-dejavu-core)
source "$root/scripts/common.sh"

demo=false
if [[ ${1:-} == --demo ]]; then
    demo=true
    shift
fi

install_missing
# The tests and benchmarks are configured (not built) once their packages are there, so that
# build/ stays the same for the test command.
tests=OFF
is_installed libgtest-dev && tests=ON
bench=OFF
is_installed libbenchmark-dev && bench=ON
configure_preset dev -DTOVU_BUILD_TESTS=$tests -DTOVU_BUILD_BENCH=$bench
build "$root/build" tovu tovu_producer tovu_dump
if $demo; then
    exec bash "$root/scripts/demo.sh" "$root/build"
fi
say "Starting $root/build/tovu in $(pwd)"
exec "$root/build/tovu" "$@"
