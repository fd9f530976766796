#!/usr/bin/env bash
# Builds what the tests need with AddressSanitizer and UndefinedBehaviorSanitizer (g++) in
# build-asan and runs the whole test suite there with CTest, as the README's test command does.
# Any finding fails its test, except leaks inside system libraries that Tovu cannot free
# (scripts/lsan-suppressions.txt). Installs what is missing with apt-get.
# Usage: scripts/sanitize.sh
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
packages=(cmake g++ make qt6-base-dev qt6-qpa-plugins fonts-dejavu-core libgtest-dev libbenchmark-dev
          xvfb xauth xdotool libx11-dev)
source "$root/scripts/common.sh"

started=$SECONDS
install_missing
build=$root/build-asan
sanitizers="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
say "Configuring in $build"
mkdir -p "$build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DTOVU_WERROR=ON \
    -DCMAKE_CXX_FLAGS="-O1 $sanitizers" \
    -DCMAKE_EXE_LINKER_FLAGS="$sanitizers" -DCMAKE_SHARED_LINKER_FLAGS="$sanitizers" >"$build/configure.log" 2>&1 \
    || { cat "$build/configure.log" >&2; die "cmake could not configure the sanitizer build (log above)"; }
say "Building with ASan and UBSan"
cmake --build "$build" -j 2 || die "the sanitizer build failed (compiler messages above)"

say "Running the tests under ASan and UBSan"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$root/scripts/lsan-suppressions.txt:print_suppressions=0
cd "$build"
ctest --output-on-failure --timeout 300 -j 2
say "The sanitizer run took $((SECONDS - started)) s"
