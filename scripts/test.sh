#!/usr/bin/env bash
# Installs what is missing (Debian packages, with apt-get), builds everything in build/ with the
# run command's flags (CMake preset "dev": warnings are errors) and runs every test with CTest: the
# core tests, the soak, the programs' command lines, the window tests (offscreen), the end-to-end
# run and the demo under a virtual X server, the fuzz corpus replays, the benchmark smoke runs, the
# check of the README and the docs (rendered with cmark) and the check that the C++ sources keep
# .clang-format. Ends with the soaks' lines and the tests that were skipped, each with its reason.
# Usage: scripts/test.sh   (TOVU_JOBS=N sets how many compile jobs and tests run at once)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
packages=(cmake g++ make qt6-base-dev qt6-base-private-dev qt6-qpa-plugins fonts-dejavu-core libgtest-dev libbenchmark-dev
          xvfb xauth xdotool libx11-dev cmark clang-format systemd prometheus prometheus-node-exporter curl python3
          diffoscope-minimal)
source "$root/scripts/common.sh"

install_missing
configure_preset dev -DTOVU_BUILD_TESTS=ON -DTOVU_BUILD_BENCH=ON
build "$root/build" all
rc=0
run_tests "$root/build" --preset dev || rc=$?
exit "$rc"
