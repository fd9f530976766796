#!/usr/bin/env bash
# Builds the Debian packages: installs what is missing (Debian packages, with apt-get), builds a
# release with Debian's hardening and reproducible-build flags and packs it with CPack.
#   scripts/package.sh           build-package/tovu-headless_<version>_<arch>.deb (the programs
#                                without a window, the service) and build-package/tovu_<...>.deb
#                                (the window, which depends on it); needs Qt (CMake preset "package")
#   scripts/package.sh --server  build-package-server/tovu-headless_<version>_<arch>.deb alone,
#                                built without Qt or an X server (preset "package-server")
# Install with `apt-get install ./build-package/tovu-headless_*.deb ./build-package/tovu_*.deb` (or
# the server's one) as root, or the same after `sudo`.
# Usage: scripts/package.sh [--server]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
case ${1:-} in
    --server) preset=package-server packages=(cmake g++ make dpkg-dev file) ;;
    "") preset=package packages=(cmake g++ make qt6-base-dev dpkg-dev file) ;;
    *) echo "usage: scripts/package.sh [--server]" >&2; exit 2 ;;
esac
source "$root/scripts/common.sh"

install_missing
# Debian's flags, with its reproducible-build features: among them -ffile-prefix-map, which writes
# the folder dpkg-buildflags runs in as "." in what is built; run in the repository, which holds the
# build folder, no path of this machine is left in the packages.
export DEB_BUILD_MAINT_OPTIONS="hardening=+all reproducible=+all"
buildflags() { (cd "$root" && dpkg-buildflags --get "$1"); }
dir=$root/build-$preset
configure_preset "$preset" \
    "-DCMAKE_CXX_FLAGS=$(buildflags CXXFLAGS) $(buildflags CPPFLAGS)" \
    "-DCMAKE_EXE_LINKER_FLAGS=$(buildflags LDFLAGS)"
build "$dir" all
say "Packing"
rm -f "$dir"/tovu*.deb
(cd "$dir" && cpack) || die "cpack could not make the packages"
# Each package's Installed-Size as dpkg-gencontrol counts it (each file and link by its size in KiB
# rounded up, 1 KiB for each folder), and the package packed again by dpkg-deb, its files as CPack
# packed them. CPack adds up the sizes the file system gives the staged files and folders, and a
# folder's size differs from one file system to another (4 KiB on ext4, a few bytes for each entry
# on tmpfs): two builds of one commit would differ there.
work=$(scratch_dir tovu-package)
remove_at_exit "$work"
for deb in "$dir"/tovu*.deb; do
    rm -rf "$work/package"
    dpkg-deb --raw-extract "$deb" "$work/package"
    size=$(cd "$work/package" && find . -path ./DEBIAN -prune -o ! -path . -printf '%y %s\n' \
        | awk '$1 == "f" || $1 == "l" { kib += int(($2 + 1023) / 1024); next } { kib += 1 } END { print kib + 0 }')
    sed -i "s/^Installed-Size: .*/Installed-Size: $size/" "$work/package/DEBIAN/control"
    dpkg-deb --root-owner-group -Zgzip --build "$work/package" "$deb" >/dev/null \
        || die "dpkg-deb could not pack $deb again"
    say "Made $deb ($(du -h "$deb" | cut -f1), $size KiB installed)"
done
