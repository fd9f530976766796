#!/usr/bin/env bash
# Installs what is missing (Debian packages, with apt-get), builds everything in build/ with the
# run command's flags (warnings are errors) and runs every test with CTest: the core tests, the
# programs' command lines, the window tests (offscreen), the end-to-end run and the demo under
# Xvfb, the fuzz corpus replays and the benchmark smoke runs.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
packages=(cmake g++ make qt6-base-dev qt6-base-private-dev qt6-qpa-plugins fonts-dejavu-core libgtest-dev libbenchmark-dev
          xvfb xauth xdotool libx11-dev libsystemd-dev prometheus prometheus-node-exporter curl python3)
source "$root/scripts/common.sh"

install_missing
configure_preset dev -DTOVU_BUILD_TESTS=ON -DTOVU_BUILD_BENCH=ON
build "$root/build" all
say "Running the tests"
export QT_QPA_PLATFORM=offscreen
cd "$root/build"
ctest --output-on-failure --timeout 300 -j "$(nproc)"
