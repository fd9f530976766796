#!/usr/bin/env bash
# Builds the Debian package build-package/tovu_<version>_<arch>.deb: installs what is missing
# (Debian packages, with apt-get), builds a release of tovu and the companion programs with
# Debian's hardening flags in build-package/ (CMake preset "package") and packs them with CPack.
# Install it with `apt-get install ./build-package/tovu_*.deb` as root, or the same after `sudo`.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
packages=(cmake g++ make qt6-base-dev dpkg-dev file)
source "$root/scripts/common.sh"

install_missing
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
dir=$root/build-package
configure_preset package \
    "-DCMAKE_CXX_FLAGS=$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
    "-DCMAKE_EXE_LINKER_FLAGS=$(dpkg-buildflags --get LDFLAGS)"
build "$dir" all
say "Packing"
rm -f "$dir"/tovu_*.deb
(cd "$dir" && cpack) || die "cpack could not make the package"
deb=$(ls "$dir"/tovu_*.deb)
say "Made $deb ($(du -h "$deb" | cut -f1))"
