#!/usr/bin/env bash
# Builds the Debian packages: installs what is missing (Debian packages, with apt-get), builds a
# release with Debian's hardening flags and packs it with CPack.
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
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
dir=$root/build-$preset
configure_preset "$preset" \
    "-DCMAKE_CXX_FLAGS=$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
    "-DCMAKE_EXE_LINKER_FLAGS=$(dpkg-buildflags --get LDFLAGS)"
build "$dir" all
say "Packing"
rm -f "$dir"/tovu*.deb
(cd "$dir" && cpack) || die "cpack could not make the packages"
for deb in "$dir"/tovu*.deb; do
    say "Made $deb ($(du -h "$deb" | cut -f1))"
done
