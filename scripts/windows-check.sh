#!/usr/bin/env bash
# The Windows check: cross-builds the core, its tests and the fuzz replays for 64-bit Windows with
# MinGW-w64 (CMake preset mingw-w64, into build-mingw/) and runs them under Wine with CTest.
# Installs what is missing with apt-get, like the other scripts. The Wine prefix lives in
# build-mingw/wine; its first start takes a few seconds more.
# When scripts/windows-qt.sh has built Qt for Windows (its cache folder is complete), the same build
# folder also links tovu.exe against it and runs the window's Qt tests under Wine with Qt's
# offscreen platform. Without it the window is not linked: its sources and main.cpp are compiled
# for Windows against Debian's Qt headers (not linked), so a POSIX call or a warning there shows up
# here all the same. TOVU_WINDOWS_QT=PREFIX names another Qt for Windows; TOVU_WINDOWS_QT=none
# leaves the window out.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
packages=(cmake make g++-mingw-w64-x86-64-posix wine wine64 googletest qt6-base-dev fonts-wine)
source "$root/scripts/common.sh"

install_missing

build="$root/build-mingw"
mkdir -p "$build"
export WINEPREFIX="$build/wine"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono or Gecko installer on the prefix's first start
unset DISPLAY WAYLAND_DISPLAY               # console programs only: no window, no dialog

say "Starting Wine (prefix $WINEPREFIX)"
# One Wine server for the build's test listing and all the test runs (one already serving this
# prefix is used as it is); ended on the way out.
wineserver --persistent 2>/dev/null || true
on_exit 'wineserver --kill >/dev/null 2>&1'
wine wineboot --init >/dev/null 2>&1 || die "wine could not set up its prefix in $WINEPREFIX"

qt=${TOVU_WINDOWS_QT:-}
if [ -z "$qt" ] && bash "$root/scripts/windows-qt.sh" --cached; then
    qt=$(bash "$root/scripts/windows-qt.sh" --prefix)
fi
[ "$qt" = none ] && qt=
window=(-DTOVU_BUILD_WINDOW=OFF -DCMAKE_PREFIX_PATH=)
if [ -n "$qt" ]; then
    [ -f "$qt/lib/cmake/Qt6/Qt6Config.cmake" ] || die "no Qt for Windows in $qt"
    window=(-DTOVU_BUILD_WINDOW=ON "-DCMAKE_PREFIX_PATH=$qt")
    say "The window is built too, with Qt for Windows from $qt"
else
    say "No Qt for Windows (bash scripts/windows-qt.sh builds it): the window is compiled, not linked"
fi

configure_preset mingw-w64 "${window[@]}"
build "$build" all

say "Running the Windows tests under Wine"
cd "$build"
# Wine takes the ANSI code page from the locale: C.UTF-8 gives a Western system's Windows-1252, which
# the code-page tests are written for, and file names in UTF-8 on this side.
# Wine itself can lose a test program's connection to its server ("wine client error: ... recvmsg:
# Connection reset by peer"), seen twice in one run on a loaded machine and never at a test's own
# failure. Only then are the failed tests run once more, one at a time; a test that fails by itself
# fails again and fails the check.
if ! LC_ALL=C.UTF-8 ctest --output-on-failure --timeout 300 -j "$(build_jobs)" 2>&1 | tee "$build/ctest.log"; then
    grep -q "wine client error" "$build/ctest.log" || die "Windows tests failed under Wine (above)"
    say "Wine lost a test program's connection to its server: running the failed tests once more"
    LC_ALL=C.UTF-8 ctest --output-on-failure --timeout 300 --rerun-failed \
        || die "Windows tests failed under Wine (above)"
fi

[ -n "$qt" ] && exit 0
say "Compiling the window's sources for Windows against Qt's headers (not linked)"
cd "$root"
qt_headers="/usr/include/$(gcc -dumpmachine)/qt6"
[ -d "$qt_headers/QtWidgets" ] || die "Qt's headers are not in $qt_headers"
failed=()
for source in window/*.cpp main.cpp; do
    # Compiled for real (-c), not -fsyntax-only, which never reports an unused function.
    x86_64-w64-mingw32-g++-posix -std=c++20 -c -o /dev/null -Wall -Wextra -Wpedantic -Werror \
        -isystem "$qt_headers" -isystem "$qt_headers/QtCore" -isystem "$qt_headers/QtGui" \
        -isystem "$qt_headers/QtWidgets" -Iwindow -Icommon -Isettings -Itransfer -Ihistory -Icommand_line \
        -DTOVU_VERSION='"0"' -DTOVU_APP_ID='"org.tovu.Tovu"' "$source" || failed+=("$source")
done
[ ${#failed[@]} -eq 0 ] || die "these window sources do not compile for Windows: ${failed[*]}"
say "The window's sources compile for Windows"
