#!/usr/bin/env bash
# Makes a release of the commit checked out, from a clean tree, in release/<version>/ (<version> is
# the project's version in CMakeLists.txt, the one place it is written):
#   tovu-<version>.tar.gz               the source: `git archive` of the commit, which the rest is
#                                       built from
#   tovu-headless_<version>_<arch>.deb  the Debian packages, as scripts/package.sh makes them
#   tovu_<version>_<arch>.deb
#   tovu-<version>-win64.exe            the Windows installer and the ZIP, made by CPack as
#   tovu-<version>-win64.zip            scripts/windows-program.sh makes them, with Qt for Windows
#                                       from scripts/windows-qt.sh (its cache, or its known
#                                       archive); without it they are left out, and the script
#                                       says so
#   BUILDINFO                           the commit, its time and the versions of the tools that built
#                                       the rest, for whoever builds it again
#   SHA256SUMS                          the checksums of all of them, for `sha256sum -c SHA256SUMS`
# Another run of the same commit, from another clone in another folder, at another time, on a
# machine with the same package versions (BUILDINFO), gives the same bytes: the time stamps are the
# commit's (SOURCE_DATE_EPOCH), the build folder's path is mapped to "." (-ffile-prefix-map, also
# for MinGW), the archives are sorted with fixed owners and times, the Windows programs carry no
# build time in their headers (--no-insert-timestamp, then strip and the installer's files take
# SOURCE_DATE_EPOCH: dist/windows/), and no size or order comes from the file system (package.sh
# counts Installed-Size, dist/windows/ sorts the uninstaller's lists, strip-nondeterminism the
# ZIP). scripts/release-check.sh builds it twice and compares.
# Installs what is missing with apt-get, like the other scripts.
# Usage: scripts/release.sh
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
packages=(git gzip tar)
source "$root/scripts/common.sh"

[ $# -eq 0 ] || { echo "usage: scripts/release.sh" >&2; exit 2; }
install_missing
git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1 || die "$root is not a git clone: a release is made from a commit"
# Nothing but the commit: no change to a tracked file, nothing untracked (ignored build folders are
# fine). The release is built from the commit's archive, so a change would not be in it anyway.
changes=$(git -C "$root" status --porcelain --untracked-files=normal)
[ -z "$changes" ] || die "the tree has changes that are not committed; a release is made from a commit alone:
$changes"

start_steps

# The same environment wherever it runs: file modes, times and sorting do not depend on the user's.
umask 022
export LC_ALL=C.UTF-8 TZ=UTC
commit=$(git -C "$root" rev-parse HEAD)
SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct "$commit")
export SOURCE_DATE_EPOCH
version=$(git -C "$root" show "$commit:CMakeLists.txt" | sed -n 's/^project(Tovu VERSION \([0-9.]*\).*/\1/p')
[ -n "$version" ] || die "no version in CMakeLists.txt's project(Tovu VERSION ...)"
out=$root/release/$version
say "Tovu $version from commit $commit ($(date -u -d "@$SOURCE_DATE_EPOCH" '+%Y-%m-%d %H:%M:%S UTC')) into $out"
rm -rf "$out"
mkdir -p "$out"
work=$(scratch_dir tovu-release)
remove_at_exit "$work"

say "The source archive"
# The commit's files as git keeps them, whatever this clone's settings for line ends or modes;
# the archive's entries carry the commit's time and owner root, and gzip -n leaves out its own
# name and time.
source_archive=tovu-$version.tar.gz
git -C "$root" -c core.autocrlf=false -c core.eol=lf -c tar.umask=0022 \
    archive --format=tar --prefix="tovu-$version/" "$commit" | gzip -9n >"$out/$source_archive"
tar -xzf "$out/$source_archive" -C "$work"
src=$work/tovu-$version
step_done "source archive"

say "The Debian packages, built from the source archive"
bash "$src/scripts/package.sh" || die "scripts/package.sh failed (above)"
cp "$src"/build-package/tovu*.deb "$out/"
step_done "Debian packages"

# Qt for Windows as scripts/windows-qt.sh made it (its key names Debian's Qt, the compilers and its
# options), from its cache or from the known archive of it beside this clone; it is not built here.
qt=
cached=0
bash "$root/scripts/windows-qt.sh" --cached || cached=$?
case $cached in
    0)
        qt=$(bash "$root/scripts/windows-qt.sh" --prefix)
        # Wine too: the MinGW toolchain file names it as the way to run what is built.
        packages=(make g++-mingw-w64-x86-64-posix wine wine64 qt6-base-dev nsis strip-nondeterminism)
        install_missing
        ;;
    1) ;;
    *) die "scripts/windows-qt.sh --cached failed (status $cached): an archive of Qt for Windows that is not the one it lists?" ;;
esac
if [ -n "$qt" ]; then
    say "The Windows installer and ZIP, built from the source archive with Qt for Windows from $qt"
    (
        # The build of scripts/windows-program.sh (preset mingw-w64, with the window), without its
        # tests; CMake takes these as the first flags of the fresh build folder, after the
        # toolchain's own (-static).
        root=$src
        CXXFLAGS="-ffile-prefix-map=$src=." LDFLAGS="-Wl,--no-insert-timestamp" \
            configure_preset mingw-w64 -DTOVU_BUILD_WINDOW=ON "-DCMAKE_PREFIX_PATH=$qt" -DTOVU_BUILD_TESTS=OFF
        build "$src/build-mingw" all
        say "Packing (CPack: NSIS and ZIP)"
        (cd "$src/build-mingw" && cpack -G "NSIS;ZIP" >cpack.log 2>&1) \
            || { cat "$src/build-mingw/cpack.log" >&2; die "cpack failed (log above)"; }
        # The ZIP's entries sorted by name (CPack adds them in the order the file system reads the
        # staging folder, which differs from one file system to another), with the commit's time.
        strip-nondeterminism --type zip --timestamp "$SOURCE_DATE_EPOCH" "$src/build-mingw/tovu-$version-win64.zip"
    )
    cp "$src/build-mingw/tovu-$version-win64.exe" "$src/build-mingw/tovu-$version-win64.zip" "$out/"
    step_done "Windows installer and ZIP"
else
    say "No Windows installer or ZIP in this release: Qt for Windows is not here (bash scripts/windows-qt.sh builds it, in about an hour, or takes it from its known archive)"
fi

# The tools whose versions decide the bytes: the same commit built with the same versions gives the
# same files. The compilers by the package that holds them (g++ is only the default's name).
package_of() { dpkg-query -S "$(readlink -f "$(command -v "$1")")" | cut -d: -f1; }
tools=("$(package_of g++)" "$(package_of gcc)" libc6-dev binutils cmake dpkg-dev qt6-base-dev git gzip)
[ -n "$qt" ] && tools+=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
    mingw-w64-x86-64-dev nsis strip-nondeterminism)
{
    printf 'Tovu %s\n' "$version"
    printf 'Commit: %s\n' "$commit"
    printf 'SOURCE_DATE_EPOCH: %s\n' "$SOURCE_DATE_EPOCH"
    printf 'System: %s, %s\n' "$(. /etc/os-release && printf '%s' "$PRETTY_NAME")" "$(dpkg --print-architecture)"
    printf 'Packages:\n'
    dpkg-query -W -f='  ${Package} ${Version}\n' "${tools[@]}" | sort
    if [ -n "$qt" ]; then
        printf 'Qt for Windows: %s (scripts/windows-qt.sh)\n' "$(basename "$qt")"
    else
        printf 'Qt for Windows: none (this release has no Windows installer or ZIP)\n'
    fi
} >"$out/BUILDINFO"

(cd "$out" && find . -maxdepth 1 -type f -printf '%f\n' | sort | xargs sha256sum --) >"$work/SHA256SUMS"
mv "$work/SHA256SUMS" "$out/SHA256SUMS"

say "Release $version made in $out"
(cd "$out" && stat -c '  %10s bytes  %n' -- *)
echo
cat "$out/SHA256SUMS"
[ -n "$qt" ] || echo "(no Windows installer or ZIP: Qt for Windows is not here)"
echo
print_steps
