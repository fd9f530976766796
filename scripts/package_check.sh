#!/usr/bin/env bash
# Checks the Debian package, after the test command in CI: builds it with scripts/package.sh, then
# checks that it holds the programs (tovu-headless with its unit and alert rules too), the desktop entry, the icon, the metainfo and the manual
# pages, that its dependencies were found, that lintian reports no error, that the desktop entry
# and the metainfo validate, and that the packed programs work together: the producer writes a
# reading, tovu (offscreen, Run pressed) passes it on, tovu-dump prints it.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
packages=(lintian desktop-file-utils appstream)
source "$root/scripts/common.sh"

install_missing
bash "$root/scripts/package.sh"
deb=$(ls "$root"/build-package/tovu_*.deb)
work=$(scratch_dir tovu-package)
remove_at_exit "$work"
passed=0 failed=0
ok() { echo "ok: $*"; passed=$((passed + 1)); }
fail() { echo "FAIL: $*"; failed=$((failed + 1)); }

say "Files"
dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's|^\./|/|' >"$work/files"
for file in /usr/bin/tovu /usr/bin/tovu-producer /usr/bin/tovu-dump /usr/bin/tovu-headless \
            /lib/systemd/system/tovu-headless@.service /usr/share/tovu/prometheus/tovu-rules.yml \
            /usr/share/man/man1/tovu-headless.1.gz \
            /usr/share/applications/org.tovu.Tovu.desktop /usr/share/metainfo/org.tovu.Tovu.metainfo.xml \
            /usr/share/icons/hicolor/scalable/apps/org.tovu.Tovu.svg \
            /usr/share/icons/hicolor/{16x16,24x24,32x32,48x48,64x64,128x128,256x256}/apps/org.tovu.Tovu.png \
            /usr/share/man/man1/{tovu,tovu-producer,tovu-dump}.1.gz /usr/share/doc/tovu/copyright; do
    grep -qxF "$file" "$work/files" && ok "$file" || fail "the package lacks $file"
done

say "Dependencies"
depends=$(dpkg-deb -f "$deb" Depends)
echo "$depends"
for package in libqt6widgets6 libstdc++6 qt6-qpa-plugins libsystemd0; do
    [[ $depends == *"$package"* ]] && ok "Depends names $package" || fail "Depends does not name $package"
done

say "lintian"
lintian --fail-on error "$deb" && ok "lintian reports no error" || fail "lintian reports errors"

say "Desktop entry and metainfo"
dpkg-deb -x "$deb" "$work/root"
desktop-file-validate "$work/root/usr/share/applications/org.tovu.Tovu.desktop" && ok "desktop entry" \
    || fail "desktop-file-validate rejects the desktop entry"
appstreamcli validate --no-net "$work/root/usr/share/metainfo/org.tovu.Tovu.metainfo.xml" && ok "metainfo" \
    || fail "appstreamcli rejects the metainfo"

say "The packed programs"
bin=$work/root/usr/bin
version=$("$bin/tovu" --version) || fail "tovu --version failed"
[[ $version == "tovu $(dpkg-deb -f "$deb" Version)" ]] && ok "$version" \
    || fail "tovu --version says '$version', the package is $(dpkg-deb -f "$deb" Version)"
mkdir "$work/try" "$work/try/meas"
write_tovu_bin "$work/try/Tovu.bin" "$work/try/meas" "$work/try" 500
"$bin/tovu-producer" "$work/try/meas" --once --values 2 || fail "tovu-producer failed"
(
    cd "$work/try"
    env -u DISPLAY -u WAYLAND_DISPLAY "$bin/tovu" -platform offscreen --run >tovu.log 2>&1 &
    pid=$!
    for _ in $(seq 100); do
        [[ -f Meas.dat ]] && break
        sleep 0.1
    done
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
)
"$bin/tovu-dump" "$work/try/Meas.dat" && ok "the packed programs pass a reading on" \
    || fail "no Meas.dat from the packed tovu: $(cat "$work/try/tovu.log")"
rm -f "$work/try/Meas.dat"
(cd "$work/try" && "$bin/tovu-headless" --once) && "$bin/tovu-dump" "$work/try/Meas.dat" \
    && ok "the packed tovu-headless passes a reading on" || fail "no Meas.dat from the packed tovu-headless"
ldd "$bin/tovu-headless" | grep -qi libqt && fail "the packed tovu-headless loads Qt" || ok "tovu-headless loads no Qt"

say "$(basename "$deb"), $(du -h "$deb" | cut -f1)"
echo "package_check: $passed passed, $failed failed"
[[ $failed -eq 0 ]]
