#!/usr/bin/env bash
# The Windows check: cross-builds the core, its tests, the fuzz replays and tovu-headless.exe for
# 64-bit Windows with MinGW-w64 (CMake preset mingw-w64, into build-mingw/) and runs the tests under
# Wine with CTest, then tovu-headless.exe itself in a station folder (build-mingw/headless-check):
# a reading passed on, also from a UTF-16 Meas.txt; a symbolic link made with mklink in place of
# Meas.dat refused (skipped, saying so, where mklink makes no link: Wine 8's makes none); and then
# a station as a real Windows service under Wine's service manager (build-mingw/service-check):
# added, started, fed a reading, stopped, refused without Tovu.bin and removed, its events read
# from Wine's eventlog debug channel; its last line begins "windows service:".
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
use_wine_prefix "$build/wine"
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

say "tovu-headless.exe under Wine"
# A station whose Tovu.bin names its folders as Windows paths. --version and --help answer;
# --once passes the reading on (exit 0, Meas.dat its 22 bytes), finds nothing without Meas.txt
# (exit 1, no Meas.dat) and has nothing to watch without Tovu.bin (exit 2); --settings saves it
# again; Ctrl+C ends a watching run with exit 0.
headless="$build/tovu-headless.exe"
[ -f "$headless" ] || die "$headless was not built"
station="$build/headless-check"
rm -rf "$station"
mkdir -p "$station/meas" "$station/dat"
write_tovu_bin "$station/Tovu.bin" "$(wine_path "$station/meas")" "$(wine_path "$station/dat")" 1500
printf '%s' "$sample_reading" >"$station/meas/Meas.txt"
(
    cd "$station"
    # once_status: tovu-headless.exe --once's exit status, what it printed in once.log.
    once_status() {
        local rc=0
        wine "$headless" --once >once.log 2>&1 || rc=$?
        echo "$rc"
    }
    version=$(wine "$headless" --version 2>version.err | tr -d '\r') || die "tovu-headless.exe --version failed: $(cat version.err)"
    [ "$version" = "tovu-headless $(sed -n 's/^project(Tovu VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")" ] \
        || die "tovu-headless.exe --version printed: $version"
    echo "ok: tovu-headless.exe --version prints \"$version\""
    wine "$headless" --help >help.txt 2>&1 || die "tovu-headless.exe --help failed: $(cat help.txt)"
    grep -q -- '--once' help.txt || die "tovu-headless.exe --help printed: $(cat help.txt)"
    echo "ok: tovu-headless.exe --help prints the usage"
    rc=$(once_status)
    [ "$rc" -eq 0 ] || die "tovu-headless.exe --once exited $rc: $(cat once.log)"
    got=$(od -An -tx1 dat/Meas.dat | tr -d ' \n')
    [ "$got" = "$sample_record" ] || die "tovu-headless.exe --once wrote $got to Meas.dat, not $sample_record"
    grep -q "Reading transferred to Z:" once.log || die "tovu-headless.exe --once said: $(cat once.log)"
    echo "ok: tovu-headless.exe --once writes the reading's 22 bytes to Meas.dat ($got)"
    # Meas.txt as Windows PowerShell's > writes it: UTF-16 with its byte-order mark.
    rm dat/Meas.dat
    { printf '\xff\xfe'; printf '%s' "$sample_reading" | iconv -f UTF-8 -t UTF-16LE; } >meas/Meas.txt
    rc=$(once_status)
    got=$(od -An -tx1 dat/Meas.dat 2>/dev/null | tr -d ' \n')
    [ "$rc" -eq 0 ] && [ "$got" = "$sample_record" ] || die "tovu-headless.exe --once with a UTF-16 Meas.txt: exit $rc, $got, $(cat once.log)"
    echo "ok: a UTF-16 Meas.txt gives the same 22 bytes"
    # A symbolic link in place of Meas.dat, made with mklink in Wine's cmd, is refused: its target
    # keeps its bytes.
    rm dat/Meas.dat
    printf 'not Tovu%ss\r\n' "'" >victim.txt
    if wine cmd /c mklink "$(wine_path "$station/dat/Meas.dat")" "$(wine_path "$station/victim.txt")" >mklink.log 2>&1 &&
        [ -L dat/Meas.dat ]; then
        rc=$(once_status)
        [ "$rc" -eq 1 ] && grep -q "Meas.dat is a symbolic link; Tovu writes no file through a link" once.log &&
            [ "$(cat victim.txt)" = "$(printf 'not Tovu%ss\r\n' "'")" ] ||
            die "tovu-headless.exe --once with a link for Meas.dat: exit $rc, victim $(od -An -tx1 victim.txt | head -1), $(cat once.log)"
        echo "ok: a symbolic link made by mklink in place of Meas.dat is refused and its target kept"
        rm dat/Meas.dat
    else
        echo "skipped: mklink under Wine made no link for Meas.dat: $(tr -d '\r' <mklink.log)"
    fi
    rm meas/Meas.txt
    rc=$(once_status)
    [ "$rc" -eq 1 ] && [ ! -e dat/Meas.dat ] || die "tovu-headless.exe --once without Meas.txt: exit $rc, $(cat once.log)"
    echo "ok: without Meas.txt, tovu-headless.exe --once exits 1 and writes nothing"
    rm Tovu.bin
    rc=$(once_status)
    [ "$rc" -eq 2 ] && grep -q "No settings are saved in this folder yet (no Tovu.bin); save the settings with tovu-headless --settings" once.log \
        || die "tovu-headless.exe --once without Tovu.bin: exit $rc, $(cat once.log)"
    echo "ok: without Tovu.bin, tovu-headless.exe --once exits 2 and says why"
    # The settings from the terminal, with Windows paths: the bytes the window's Save PARM writes.
    wine "$headless" --settings --meas-txt "$(wine_path "$station/meas")" --meas-dat "$(wine_path "$station/dat")" \
        >settings.log 2>&1 || die "tovu-headless.exe --settings failed: $(cat settings.log)"
    write_tovu_bin expected.bin "$(wine_path "$station/meas")" "$(wine_path "$station/dat")" 1500 120
    cmp -s Tovu.bin expected.bin || die "tovu-headless.exe --settings wrote other bytes than expected.bin: $(cat settings.log)"
    rm expected.bin
    echo "ok: tovu-headless.exe --settings saves Tovu.bin with Windows paths, byte for byte"
    # Ctrl+C: Wine turns a SIGINT to the program's process, which is what Ctrl+C in a terminal
    # sends, into the console's CTRL_C_EVENT. A watching run, ended so after its first pass, says
    # so and exits 0. (Ctrl+Break, for which no Unix signal stands, is not tested.)
    write_tovu_bin Tovu.bin "$(wine_path "$station/meas")" "$(wine_path "$station/dat")" 1500
    printf '%s' "$sample_reading" >meas/Meas.txt
    wine "$headless" >watch.log 2>&1 &
    pid=$!
    for _ in $(seq 300); do
        grep -q "Reading transferred" watch.log && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    grep -q "Reading transferred" watch.log || { kill "$pid" 2>/dev/null; die "tovu-headless.exe did not start watching: $(cat watch.log)"; }
    kill -INT "$pid"
    rc=0
    for _ in $(seq 100); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$pid" 2>/dev/null && { kill -KILL "$pid"; die "tovu-headless.exe still runs 10 s after Ctrl+C: $(cat watch.log)"; }
    wait "$pid" || rc=$?
    [ "$rc" -eq 0 ] && grep -q "Stopped on request" watch.log || die "tovu-headless.exe after Ctrl+C: exit $rc, $(cat watch.log)"
    echo "ok: Ctrl+C (SIGINT, Wine's CTRL_C_EVENT) ends a watching tovu-headless.exe with exit 0"
) || die "tovu-headless.exe under Wine failed (above)"

say "A station as a Windows service under Wine"
# Wine 8 runs a real service: its service manager (services.exe) starts tovu-headless.exe with the
# command line --add-service gave it, and takes sc start, sc query and sc stop. Wine keeps no event
# log, but its eventlog debug channel shows each event's text and kind (trace: information, warn:
# a warning, err: an error). So Wine is started afresh here with WINEDEBUG=+eventlog, and the
# standard error of its service manager, which the services it starts inherit, kept in eventlog.log.
# The program is put in a folder whose name holds a space, as C:\Program Files does, so its path in
# the service's command line must be quoted. A station's metrics go to a textfile folder, as
# windows_exporter's. Wine keeps no failure actions (it takes them and never acts on them), runs
# every service as its one user whatever account it was given, and does not take a service SID or
# cut privileges: the check says so, and the tests of headless/station_service.cpp show the logic
# beneath with fakes.
service_started=$SECONDS
svc="$build/service-check"
rm -rf "$svc"
mkdir -p "$svc/station/meas" "$svc/station/dat" "$svc/textfile_inputs" "$svc/Tovu program"
cp "$headless" "$svc/Tovu program/tovu-headless.exe"
write_tovu_bin "$svc/station/Tovu.bin" "$(wine_path "$svc/station/meas")" "$(wine_path "$svc/station/dat")" 500
wineserver --kill >/dev/null 2>&1 || true
wineserver --wait >/dev/null 2>&1 || true
wineserver --persistent
WINEDEBUG=+eventlog wine cmd /c exit >"$svc/eventlog.log" 2>&1 || die "Wine did not start its service manager: $(cat "$svc/eventlog.log")"
(
    cd "$svc"
    program="$svc/Tovu program/tovu-headless.exe"
    # service_state: the service's STATE as sc query tells it (empty when there is no such service).
    service_state() { wine sc query tovu-check 2>/dev/null | tr -d '\r' | sed -n 's/^ *STATE *: *[0-9]* *\([A-Z_]*\).*/\1/p'; }
    # wait_state STATE SECONDS: polls until the service is in STATE; fails after SECONDS.
    wait_state() {
        local until=$((SECONDS + $2))
        while [ "$(service_state)" != "$1" ]; do
            [ $SECONDS -lt $until ] || return 1
            sleep 0.1
        done
    }
    # events LEVEL: how many events of this run at that level (trace, warn, err) eventlog.log holds.
    events() { tail -n +"$from" eventlog.log | grep -c "^[0-9a-f]*:$1:eventlog:ReportEventW L\"check: " || true; }

    # A run that failed (this check's, or the installer's in scripts/windows-program.sh) may have
    # left a station's service in the prefix, which Wine has started with itself (it starts at
    # boot): deleted here, so that the event source goes with this one. Its events are not this run's.
    for leftover in $(wine reg query 'HKLM\System\CurrentControlSet\Services' 2>/dev/null | tr -d '\r' |
        sed -n 's/.*\\Services\\\(tovu-[^\\]*\)$/\1/p'); do
        wine sc stop "$leftover" >/dev/null 2>&1 || true
        wine sc delete "$leftover" >/dev/null 2>&1 || true
        for _ in $(seq 50); do
            wine sc query "$leftover" >/dev/null 2>&1 || break
            sleep 0.1
        done
        echo "note: removed the service $leftover, left in Wine's prefix by an earlier run"
    done
    wine reg delete 'HKLM\System\CurrentControlSet\Services\EventLog\Application\Tovu' /f >/dev/null 2>&1 || true
    from=$(($(wc -l <eventlog.log) + 1))
    rc=0
    wine "$program" --add-service check --station "$(wine_path "$svc/station")" \
        --metrics "$(wine_path "$svc/textfile_inputs/tovu-check.prom")" >add.log 2>add.err || rc=$?
    tr -d '\r' <add.log
    [ "$rc" -eq 0 ] && grep -q "^Added the service tovu-check" add.log || die "--add-service exited $rc: $(cat add.log add.err)"
    # What Wine's service manager did not take, as --add-service said it.
    lacks=$(sed -n 's/^tovu-headless: The service manager did not take \(.*\) (.*); the service.*/\1/p' add.err | paste -sd ';' | sed 's/;/; /g')
    image=$(wine reg query 'HKLM\System\CurrentControlSet\Services\tovu-check' /v ImagePath 2>/dev/null | tr -d '\r' | sed -n 's/.*REG_SZ *//p')
    [[ $image == "\"$(wine_path "$program")\" --service check --station "* ]] || die "the service's command line is not the program's quoted path: $image"
    account=$(wine reg query 'HKLM\System\CurrentControlSet\Services\tovu-check' /v ObjectName 2>/dev/null | tr -d '\r' | sed -n 's/.*REG_SZ *//p')
    [ "$account" = 'NT SERVICE\tovu-check' ] || die "the service's account is \"$account\", not NT SERVICE\\tovu-check"
    failure_actions=$(wine reg query 'HKLM\System\CurrentControlSet\Services\tovu-check' /v FailureActions 2>/dev/null | tr -d '\r' | grep -c FailureActions || true)
    wine reg query 'HKLM\System\CurrentControlSet\Services\EventLog\Application\Tovu' /v EventMessageFile >/dev/null 2>&1 \
        || die "--add-service registered no event source Tovu"
    echo "ok: --add-service added tovu-check (its command line $image, its account $account) and the event source Tovu"

    start_asked=$(date +%s%N)
    wine sc start tovu-check >start.log 2>&1 || die "sc start tovu-check failed: $(tr -d '\r' <start.log)"
    wait_state RUNNING 15 || die "tovu-check is $(service_state), not RUNNING, 15 s after sc start: $(cat eventlog.log)"
    running_ms=$((($(date +%s%N) - start_asked) / 1000000))
    echo "ok: sc query tovu-check says RUNNING ${running_ms} ms after sc start was given"
    # The first pass found no Meas.txt (a warning); the reading is fed now.
    printf '%s' "$sample_reading" >station/meas/Meas.txt
    for _ in $(seq 100); do
        [ -f station/dat/Meas.dat ] && [ "$(stat -c %s station/dat/Meas.dat)" -eq 22 ] && break
        sleep 0.1
    done
    got=$(od -An -tx1 station/dat/Meas.dat 2>/dev/null | tr -d ' \n')
    [ "$got" = "$sample_record" ] || die "the service wrote $got to Meas.dat, not $sample_record: $(cat eventlog.log)"
    echo "ok: the service passed the reading on: Meas.dat holds its 22 bytes ($got)"
    for _ in $(seq 50); do
        grep -q '^tovu_transfers_total 1$' textfile_inputs/tovu-check.prom 2>/dev/null && break
        sleep 0.1
    done
    grep -q '^tovu_transfers_total 1$' textfile_inputs/tovu-check.prom \
        && [ -z "$(find textfile_inputs -name '*.tmp')" ] || die "the metrics file in the textfile folder: $(ls -A textfile_inputs)"
    echo "ok: its metrics file in the textfile folder counts the transfer, and no temporary file is left"

    stop_asked=$(date +%s%N)
    wine sc stop tovu-check >stop.log 2>&1 || die "sc stop tovu-check failed: $(tr -d '\r' <stop.log)"
    wait_state STOPPED 10 || die "tovu-check is $(service_state), not STOPPED, 10 s after sc stop"
    stopped_ms=$((($(date +%s%N) - stop_asked) / 1000000))
    exit_code=$(wine sc query tovu-check | tr -d '\r' | sed -n 's/^ *WIN32_EXIT_CODE *: *\([0-9]*\).*/\1/p')
    [ "$exit_code" = 0 ] || die "tovu-check stopped with WIN32_EXIT_CODE $exit_code"
    ! pgrep -f 'tovu-headless.exe.* --service check' >/dev/null || die "tovu-headless.exe still runs after the service stopped"
    grep -q ':trace:eventlog:ReportEventW L"check: .* Stopped on request"' eventlog.log || die "no stop in the events: $(cat eventlog.log)"
    echo "ok: STOPPED ${stopped_ms} ms after sc stop was given (the time of sc itself included), exit code 0, the program ended"

    # Without Tovu.bin the service refuses to start: STOPPED, an error event that says why, and no
    # Tovu.lock (the one the run above left stays by design: it is taken away here to see that).
    mv station/Tovu.bin station/Tovu.bin.away
    rm station/Tovu.lock
    wine sc start tovu-check >start.log 2>&1 || true
    wait_state STOPPED 15 || die "tovu-check without Tovu.bin is $(service_state), not STOPPED"
    grep -q ':err:eventlog:ReportEventW L"check: .*No settings are saved in this folder yet (no Tovu.bin)' eventlog.log \
        && grep -q ':err:eventlog:ReportEventW L"check: The service stopped on a failure (exit status 2); it is not started again' eventlog.log \
        || die "no error event for the missing Tovu.bin: $(cat eventlog.log)"
    [ ! -e station/Tovu.lock ] || die "the refused start left a Tovu.lock"
    echo "ok: without Tovu.bin the service stops at once with an error event that says why, and leaves no Tovu.lock"
    mv station/Tovu.bin.away station/Tovu.bin

    wine "$program" --remove-service check >remove.log 2>&1 || die "--remove-service failed: $(cat remove.log)"
    tr -d '\r' <remove.log
    [ -z "$(service_state)" ] || die "tovu-check is still there after --remove-service"
    ! wine reg query 'HKLM\System\CurrentControlSet\Services\EventLog\Application\Tovu' >/dev/null 2>&1 \
        || die "--remove-service left the event source Tovu"
    [ -f station/Tovu.bin ] && [ -f station/dat/Meas.dat ] || die "--remove-service took the station's files"
    echo "ok: --remove-service removed tovu-check and the event source; the station's folder stays"

    [ "$(events trace)" -ge 3 ] && [ "$(events warn)" -ge 1 ] && [ "$(events err)" -ge 2 ] \
        || die "the events: $(events trace) information, $(events warn) warnings, $(events err) errors: $(cat eventlog.log)"
    tail -n +"$from" eventlog.log | grep ':eventlog:ReportEventW L"check: ' | sed 's/^[0-9a-f]*:/  /'
    [ "$failure_actions" -eq 0 ] && lacks="${lacks:+$lacks; }failure actions (taken, never acted on)"
    ran_as=$(sed -n 's/.*ReportEventW L"check: Started as the service tovu-check in .*, running as the user \(.*\)"$/\1/p' eventlog.log | head -n 1)
    echo "windows service: tovu-check added (quoted command line, account $account), RUNNING ${running_ms} ms after sc start," \
        "Meas.dat 22 bytes, $(events trace) information, $(events warn) warning and $(events err) error events in +eventlog," \
        "STOPPED ${stopped_ms} ms after sc stop with exit code 0, refused without Tovu.bin, removed with its event source" \
        "in $((SECONDS - service_started)) s; Wine lacks: $lacks; it ran as Wine's user $ran_as, not its account"
) || die "the station as a Windows service under Wine failed (above)"

host_home_untouched
[ -n "$qt" ] && exit 0
say "Compiling the window's sources for Windows against Qt's headers (not linked)"
cd "$root"
# Where qt6-base-dev put its headers (/usr/include/<multiarch>/qt6); no host compiler is needed here.
qt_headers=$(dpkg -L qt6-base-dev | grep -m1 '^/usr/include/.*/qt6$' || true)
[ -d "$qt_headers/QtWidgets" ] || die "Qt's headers are not in $qt_headers"
failed=()
for source in window/*.cpp main.cpp; do
    # Compiled for real (-c), not -fsyntax-only, which never reports an unused function.
    x86_64-w64-mingw32-g++-posix -std=c++20 -c -o /dev/null -Wall -Wextra -Wpedantic -Werror \
        -isystem "$qt_headers" -isystem "$qt_headers/QtCore" -isystem "$qt_headers/QtGui" \
        -isystem "$qt_headers/QtWidgets" -Iwindow -Icommon -Isettings -Itransfer -Ihistory -Isession -Icommand_line \
        -DTOVU_VERSION='"0"' -DTOVU_APP_ID='"org.tovu.Tovu"' "$source" || failed+=("$source")
done
[ ${#failed[@]} -eq 0 ] || die "these window sources do not compile for Windows: ${failed[*]}"
say "The window's sources compile for Windows"
