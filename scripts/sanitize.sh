#!/usr/bin/env bash
# Builds the tests and the benchmarks' smoke runs with AddressSanitizer and UndefinedBehaviorSanitizer
# (g++; CMake preset "asan", in build-asan) and runs the whole test suite there with CTest, as the
# test command does. Any finding fails its test, except leaks inside system libraries that Tovu
# cannot free (scripts/lsan-suppressions.txt, named by the preset's test settings). Installs what
# is missing with apt-get. Ends, like the test command, with the soak's line and the skipped tests.
# Usage: scripts/sanitize.sh
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
packages=(cmake g++ make qt6-base-dev qt6-base-private-dev qt6-qpa-plugins fonts-dejavu-core libgtest-dev
          libbenchmark-dev xvfb xauth xdotool libx11-dev cmark)
source "$root/scripts/common.sh"

started=$SECONDS
install_missing
configure_preset asan
build "$root/build-asan" all

rc=0
run_tests "$root/build-asan" --preset asan || rc=$?
say "The sanitizer run took $((SECONDS - started)) s"
exit "$rc"
