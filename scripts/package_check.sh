#!/usr/bin/env bash
# Checks the Debian packages, after the test command in CI: builds them with scripts/package.sh, then
# checks that tovu-headless holds the programs without a window, the unit, sysusers, tmpfiles,
# maintainer scripts, manual pages and alert rules and depends on nothing of Qt or a desktop, and
# that tovu holds the window, the desktop entry, the icon, the metainfo and its manual page and
# depends on tovu-headless and Qt; that lintian reports no error, that the desktop entry and the
# metainfo validate, and that the packed programs work together: the producer writes a reading,
# tovu (offscreen, Run pressed) passes it on, tovu-dump prints it, and tovu-headless does the same.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
packages=(lintian desktop-file-utils appstream)
source "$root/scripts/common.sh"

install_missing
bash "$root/scripts/package.sh"
server=$(ls "$root"/build-package/tovu-headless_*.deb)
deb=$(ls "$root"/build-package/tovu_*.deb)
work=$(scratch_dir tovu-package)
remove_at_exit "$work"
passed=0 failed=0
ok() { echo "ok: $*"; passed=$((passed + 1)); }
fail() { echo "FAIL: $*"; failed=$((failed + 1)); }

say "Files"
# has PACKAGE FILE...: each FILE is in PACKAGE.
has() {
    local package=$1 file
    shift
    dpkg-deb -c "$package" | awk '{print $NF}' | sed 's|^\./|/|' >"$work/files"
    for file in "$@"; do
        grep -qxF "$file" "$work/files" && ok "$(basename "$package"): $file" || fail "$(basename "$package") lacks $file"
    done
}
has "$server" /usr/bin/tovu-headless /usr/bin/tovu-producer /usr/bin/tovu-dump \
    /lib/systemd/system/tovu-headless@.service /usr/lib/sysusers.d/tovu.conf /usr/lib/tmpfiles.d/tovu.conf \
    /usr/share/tovu/prometheus/tovu-rules.yml /usr/share/man/man1/{tovu-headless,tovu-producer,tovu-dump}.1.gz \
    /usr/share/doc/tovu-headless/copyright
has "$deb" /usr/bin/tovu /usr/share/applications/org.tovu.Tovu.desktop /usr/share/metainfo/org.tovu.Tovu.metainfo.xml \
    /usr/share/icons/hicolor/scalable/apps/org.tovu.Tovu.svg \
    /usr/share/icons/hicolor/{16x16,24x24,32x32,48x48,64x64,128x128,256x256}/apps/org.tovu.Tovu.png \
    /usr/share/man/man1/tovu.1.gz /usr/share/doc/tovu/copyright
dpkg-deb -c "$deb" | grep -q '/usr/bin/tovu-headless$' && fail "tovu holds tovu-headless too" || ok "tovu leaves tovu-headless to its package"
for script in postinst prerm postrm; do
    dpkg-deb -I "$server" "$script" >/dev/null 2>&1 && ok "tovu-headless has its $script" || fail "tovu-headless has no $script"
done

say "Dependencies"
server_depends=$(dpkg-deb -f "$server" Depends)
depends=$(dpkg-deb -f "$deb" Depends)
echo "tovu-headless: $server_depends"
echo "tovu: $depends"
for package in libqt6widgets6 qt6-qpa-plugins "tovu-headless (= $(dpkg-deb -f "$server" Version))"; do
    [[ $depends == *"$package"* ]] && ok "tovu depends on $package" || fail "tovu does not depend on $package"
done
[[ $server_depends == *libstdc++6* ]] && ok "tovu-headless depends on libstdc++6" || fail "tovu-headless: no libstdc++6"
if grep -Eq 'qt|gtk|libx|fonts|systemd' <<<"$server_depends"; then
    fail "tovu-headless depends on a desktop's or systemd's library: $server_depends"
else
    ok "tovu-headless depends on nothing of Qt, X, a desktop or libsystemd"
fi

say "lintian"
for package in "$server" "$deb"; do
    lintian --fail-on error "$package" && ok "lintian reports no error in $(basename "$package")" \
        || fail "lintian reports errors in $(basename "$package")"
done

say "Desktop entry and metainfo"
dpkg-deb -x "$deb" "$work/root"
dpkg-deb -x "$server" "$work/root"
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

say "$(basename "$server"), $(du -h "$server" | cut -f1); $(basename "$deb"), $(du -h "$deb" | cut -f1)"
echo "package_check: $passed passed, $failed failed"
[[ $failed -eq 0 ]]
