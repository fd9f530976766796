#!/usr/bin/env bash
# tovu.exe for Windows users, made and checked on this machine:
#  1. Qt for Windows, built from Debian's qt6-base source package or reused from its cache
#     (scripts/windows-qt.sh);
#  2. the Windows check with the window (scripts/windows-check.sh): the core's tests, tovu.exe
#     linked against that Qt, the window's Qt tests and tovu-headless.exe in a station folder, all
#     under Wine, in build-mingw/;
#  3. tovu.exe under Wine on a virtual X display, in a folder with a Tovu.bin and a Meas.txt: Run is
#     pressed from the keyboard, Meas.dat must hold the reading's 22 bytes, the window's title must
#     name the folder, and a screenshot is saved as build-mingw/tovu-wine.png; --version, --help and
#     an unknown option answer through the console hook;
#  4. the installer and the ZIP, made by CPack (build-mingw/tovu-<version>-win64.exe and .zip);
#  5. the installer run silently under Wine (/S): the installed tovu.exe answers --version, and so
#     does tovu-headless.exe at the path the README's service commands give, which adds a
#     station as a service; the Start-menu entry and the uninstall entry are there, and the
#     uninstaller removes it all, the station's service and the event source Tovu too.
# Prints the time each step took and the packages' sizes. Installs what is missing with apt-get.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
packages=(nsis unzip binutils xvfb xauth xdotool imagemagick wine wine64 fonts-wine)
source "$root/scripts/common.sh"

install_missing

start_steps

say "Step 1: Qt for Windows"
# tee -a: where standard error is a log file, opening it again must not empty it.
qt=$(bash "$root/scripts/windows-qt.sh" | tee -a /dev/stderr | tail -n 1)
[ -f "$qt/.complete" ] || die "scripts/windows-qt.sh gave no Qt for Windows"
step_done "1. Qt for Windows (built or reused)"

say "Step 2: the Windows build with the window, and its tests under Wine"
TOVU_WINDOWS_QT="$qt" bash "$root/scripts/windows-check.sh"
step_done "2. Windows build and tests under Wine"

build="$root/build-mingw"
tovu="$build/tovu.exe"
[ -f "$tovu" ] || die "$tovu was not built"
use_wine_prefix "$build/wine"
# Wine's server of this prefix is ended on the way out, and before and after the program's run on the
# virtual display: a server started without a display keeps its windowless desktop.
restart_wine() { wineserver --kill >/dev/null 2>&1 || true; wineserver --wait >/dev/null 2>&1 || true; }
trap restart_wine EXIT
restart_wine
# The window's face, Tahoma, from fonts-wine (a prefix made before fonts-wine was installed has none).
fonts="$WINEPREFIX/drive_c/windows/Fonts"
for font in tahoma.ttf tahomabd.ttf; do
    [ -f "$fonts/$font" ] || cp "/usr/share/wine/fonts/$font" "$fonts/"
done

say "Step 3: tovu.exe under Wine on a virtual X display"
work="$build/window-check"
rm -rf "$work"
mkdir -p "$work/meas" "$work/dat"
write_tovu_bin "$work/Tovu.bin" "$(wine_path "$work/meas")" "$(wine_path "$work/dat")" 1500
printf '%s' "$sample_reading" >"$work/meas/Meas.txt"
expected=$sample_record
screenshot="$build/tovu-wine.png"
rm -f "$screenshot"
(
    cd "$work"
    # Qt's DLLs from Qt's folder (the installer puts them beside tovu.exe).
    export WINEPATH
    WINEPATH=$(wine_path "$qt/bin")
    version=$(wine "$tovu" --version 2>version.err | tr -d '\r') || die "tovu.exe --version failed: $(cat version.err)"
    [ "$version" = "tovu $(sed -n 's/^project(Tovu VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")" ] \
        || die "tovu.exe --version printed: $version"
    printf 'ok: tovu.exe --version prints "%s"\n' "$version"
    wine "$tovu" --help >help.txt 2>&1 || die "tovu.exe --help failed: $(cat help.txt)"
    grep -q -- '--history' help.txt || die "tovu.exe --help printed: $(cat help.txt)"
    echo "ok: tovu.exe --help prints the usage"
    rc=0
    wine "$tovu" --no-such-option >usage.txt 2>&1 || rc=$?
    [ $rc -eq 2 ] && grep -q 'tovu: ' usage.txt || die "tovu.exe --no-such-option: code $rc, $(cat usage.txt)"
    echo "ok: an unknown option exits 2 with the usage"

    restart_wine
    timeout 180 xvfb-run -a -s '-screen 0 800x600x24' bash -euo pipefail -c '
        tovu=$1 expected=$2 screenshot=$3 folder=$4
        fail() { echo "FAIL: $*" >&2; cat tovu.log >&2; exit 1; }
        wine "$tovu" >tovu.log 2>&1 &
        pid=$!
        trap "kill $pid 2>/dev/null || true" EXIT
        # Wine starts slowly the first time on a display.
        id=$(timeout 90 xdotool search --sync --onlyvisible --name "^Tovu " | head -n 1) || true
        [ -n "$id" ] || fail "the window did not appear within 90 s"
        title=$(xdotool getwindowname "$id")
        [ "$title" = "Tovu $folder" ] || fail "the window is titled \"$title\", not \"Tovu $folder\""
        echo "ok: the window is titled \"$title\""
        for _ in $(seq 50); do
            xdotool windowfocus --sync "$id" 2>/dev/null || true
            [ "$(xdotool getwindowfocus)" = "$id" ] && break
            sleep 0.2
        done
        sleep 1
        # Start-up focus is in the Meas.txt box: two Tabs reach Run, space presses it.
        xdotool key --delay 100 Tab Tab space
        for _ in $(seq 150); do
            [ -f dat/Meas.dat ] && [ "$(stat -c %s dat/Meas.dat)" -eq 22 ] && break
            sleep 0.2
        done
        [ -f dat/Meas.dat ] || fail "no Meas.dat within 30 s of pressing Run"
        got=$(od -An -tx1 dat/Meas.dat | tr -d " \n")
        [ "$got" = "$expected" ] || fail "Meas.dat holds $got, expected $expected"
        echo "ok: Meas.dat holds the reading (22 bytes: $got)"
        sleep 2.5  # the clock ticks, the window repaints
        import -window "$id" "$screenshot" || fail "no screenshot"
        echo "ok: screenshot in $screenshot"
        # Alt+F4 closes the window the way Windows does; the program ends with code 0.
        xdotool windowfocus "$id" key alt+F4 2>/dev/null || true
        for _ in $(seq 100); do
            kill -0 $pid 2>/dev/null || break
            sleep 0.2
        done
        kill -0 $pid 2>/dev/null && fail "tovu.exe still runs 20 s after Alt+F4"
        rc=0
        wait $pid || rc=$?
        trap - EXIT
        [ $rc -eq 0 ] || fail "tovu.exe ended with code $rc"
        echo "ok: Alt+F4 ended tovu.exe with code 0"
    ' window-check "$tovu" "$expected" "$screenshot" "$(wine_path "$work")"
) || die "tovu.exe under Wine failed (above)"
restart_wine
step_done "3. tovu.exe under Wine on a virtual display"

say "Step 4: the installer and the ZIP (CPack)"
(cd "$build" && cpack -G "NSIS;ZIP" >cpack.log 2>&1) || { cat "$build/cpack.log" >&2; die "cpack failed (log above)"; }
version=$(sed -n 's/^project(Tovu VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
installer="$build/tovu-$version-win64.exe"
zip="$build/tovu-$version-win64.zip"
[ -f "$installer" ] && [ -f "$zip" ] || die "cpack made no $installer and $zip (see $build/cpack.log)"
# What the ZIP holds is what the installer installs.
listing=$(unzip -Z1 "$zip")
for file in bin/tovu.exe bin/tovu-headless.exe bin/Qt6Core.dll bin/Qt6Gui.dll bin/Qt6Widgets.dll bin/platforms/qwindows.dll \
    bin/styles/qwindowsvistastyle.dll bin/libstdc++-6.dll bin/libgcc_s_seh-1.dll bin/libwinpthread-1.dll \
    doc/copyright.txt doc/Qt/SOURCE.txt doc/Qt/debian-copyright; do
    grep -qx "tovu-$version-win64/$file" <<<"$listing" || die "the ZIP has no $file"
done
grep -q "^tovu-$version-win64/doc/Qt/.*LGPL" <<<"$listing" || die "the ZIP has no LGPL text of Qt"
if grep -E '\.(desktop|metainfo\.xml|1\.gz)$|/share/' <<<"$listing"; then
    die "the ZIP holds Unix files (above)"
fi
echo "ok: the ZIP holds tovu.exe, tovu-headless.exe, the Qt DLLs and plug-ins, the MinGW runtime and the licence texts"
step_done "4. installer and ZIP"

say "Step 5: installing, starting and uninstalling under Wine"
program_dir="$WINEPREFIX/drive_c/Program Files/Tovu"
rm -rf "$program_dir"
wine "$installer" /S || die "the installer failed"
[ -f "$program_dir/bin/tovu.exe" ] || die "the installer put no tovu.exe in $program_dir/bin"
# No WINEPATH: the installed program finds its DLLs beside it.
installed_version=$(cd "$WINEPREFIX/drive_c" && wine "$program_dir/bin/tovu.exe" --version 2>"$build/installed.err" | tr -d '\r') \
    || die "the installed tovu.exe --version failed: $(cat "$build/installed.err")"
[ "$installed_version" = "tovu $version" ] || die "the installed tovu.exe --version printed: $installed_version"
echo "ok: the installed tovu.exe --version prints \"$installed_version\""
# tovu-headless.exe where the README's service commands start it.
[ -f "$program_dir/bin/tovu-headless.exe" ] || die "the installer put no tovu-headless.exe in $program_dir/bin"
grep -qF '"C:\Program Files\Tovu\bin\tovu-headless.exe" --add-service' "$root/README.md" \
    || die "the README's service commands do not name C:\Program Files\Tovu\bin\tovu-headless.exe"
installed_headless=$(cd "$WINEPREFIX/drive_c" && wine 'C:\Program Files\Tovu\bin\tovu-headless.exe' --version 2>"$build/installed.err" | tr -d '\r') \
    || die "the installed tovu-headless.exe --version failed: $(cat "$build/installed.err")"
[ "$installed_headless" = "tovu-headless $version" ] || die "the installed tovu-headless.exe --version printed: $installed_headless"
echo "ok: C:\Program Files\Tovu\bin\tovu-headless.exe (the README's service commands' path) prints \"$installed_headless\""
# A station added as a service by the installed program: its command line names that program,
# quoted; the uninstaller removes the service and the event source Tovu, and leaves the station.
station="$build/installed-station"
rm -rf "$station"
mkdir -p "$station/meas" "$station/dat"
write_tovu_bin "$station/Tovu.bin" "$(wine_path "$station/meas")" "$(wine_path "$station/dat")" 1500
(cd "$WINEPREFIX/drive_c" && wine 'C:\Program Files\Tovu\bin\tovu-headless.exe' --add-service installed \
    --station "$(wine_path "$station")") >"$build/add-service.log" 2>&1 || die "--add-service failed: $(cat "$build/add-service.log")"
image=$(wine reg query 'HKLM\System\CurrentControlSet\Services\tovu-installed' /v ImagePath 2>/dev/null | tr -d '\r' | sed -n 's/.*REG_SZ *//p')
[[ $image == '"C:\Program Files\Tovu\bin\tovu-headless.exe" --service installed --station '* ]] \
    || die "the installed program's service runs: $image"
echo "ok: the installed tovu-headless.exe adds a station's service, its command line $image"
shortcut=$(find "$WINEPREFIX/drive_c" -path '*Start Menu/Programs/Tovu/Tovu.lnk' | head -n 1)
[ -n "$shortcut" ] || die "the installer made no Start-menu entry"
echo "ok: Start-menu entry ${shortcut#"$WINEPREFIX/"}"
# Its working folder is each user's own, not the installing account's.
workdir=$(strings -e l "$shortcut" | grep -x '%USERPROFILE%' || true)
[ -n "$workdir" ] || die "the Start-menu entry does not start in %USERPROFILE%: $(strings -e l "$shortcut" | tr '\n' ' ')"
echo "ok: the Start-menu entry starts in %USERPROFILE%"
publisher=$(wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tovu' /v Publisher 2>/dev/null | tr -d '\r')
grep -q "Tovu developers" <<<"$publisher" || die "the uninstall entry names no publisher: $publisher"
echo "ok: the uninstall entry names the publisher \"Tovu developers\""
# The uninstaller copies itself away and returns at once: wait for it to finish its work.
wine "$program_dir/Uninstall.exe" /S || die "the uninstaller failed"
for _ in $(seq 150); do
    [ -e "$program_dir" ] || [ -n "$(find "$WINEPREFIX/drive_c" -path '*Start Menu/Programs/Tovu*')" ] || break
    sleep 0.2
done
[ -e "$program_dir" ] && die "the uninstaller left $program_dir: $(find "$program_dir" | head)"
[ -n "$(find "$WINEPREFIX/drive_c" -path '*Start Menu/Programs/Tovu*')" ] && die "the uninstaller left the Start-menu entry"
wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tovu' >/dev/null 2>&1 \
    && die "the uninstaller left the uninstall entry"
wine reg query 'HKLM\Software\Tovu developers' >/dev/null 2>&1 \
    && die "the uninstaller left the key HKLM\Software\Tovu developers"
echo "ok: the uninstaller removed the program, its Start-menu entry, its uninstall entry and its registry key"
wine sc query tovu-installed >/dev/null 2>&1 && die "the uninstaller left the station's service tovu-installed"
wine reg query 'HKLM\System\CurrentControlSet\Services\EventLog\Application\Tovu' >/dev/null 2>&1 \
    && die "the uninstaller left the event source Tovu"
[ -f "$station/Tovu.bin" ] || die "the uninstaller took the station's Tovu.bin"
echo "ok: the uninstaller removed the station's service and the event source Tovu, and left the station's folder"
host_home_untouched
step_done "5. install, start, uninstall under Wine"

say "Tovu for Windows: every step passed"
print_steps
printf 'tovu.exe:  %s bytes\n' "$(stat -c %s "$tovu")"
printf 'installer: %s (%s bytes)\n' "$installer" "$(stat -c %s "$installer")"
printf 'ZIP:       %s (%s bytes)\n' "$zip" "$(stat -c %s "$zip")"
printf 'screenshot of tovu.exe under Wine: %s\n' "$screenshot"
