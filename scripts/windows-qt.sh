#!/usr/bin/env bash
# Builds the part of Qt that tovu.exe needs for 64-bit Windows (qtbase: Core, Gui, Widgets, Test,
# the windows and offscreen platform plug-ins, the windowsvista style; no SQL, network, OpenGL,
# D-Bus, Qt's own tests or examples) with Debian's MinGW-w64 compilers, from Debian's own source
# package of Qt (qt6-base, the version installed here, so headers and host tools match). Debian's Qt
# is the host Qt (moc, rcc and uic).
#
# The source package comes with `apt-get source` through an apt state of this script's own (a
# deb-src entry for Debian's mirror in the cache folder); the system's apt sources are left as they
# are. Nothing else is downloaded.
#
# Qt is installed into a cache folder outside the repository:
#   ${TOVU_QT_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tovu-qt-mingw}/<key>
# where <key> is qt6-base's Debian version and a hash of the compilers' versions, every option
# below and the recipe's number. A complete folder (it has .complete) is reused as it is;
# delete it to build again.
#
# A folder made elsewhere by this script can be handed over as an archive <key>.tar.xz in
#   ${TOVU_QT_ARCHIVES:-<the repository's folder>/../shared/cache/qt-mingw}
# (packed from the cache folder: tar --sort=name --mtime=@0 --owner=0 --group=0 --numeric-owner
# -cf - <key> | xz -9). It is taken only when its key is the one computed here and its SHA-256 is
# the one listed below for that key; it is unpacked beside the cache and moved in only once whole.
#
#   bash scripts/windows-qt.sh              builds it when missing (or takes it from an archive);
#                                           the last line is its folder
#   bash scripts/windows-qt.sh --prefix     prints the folder only (built or not), builds nothing
#   bash scripts/windows-qt.sh --cached     exits 0 when the folder is complete, after taking it
#                                           from an archive when there is one; 1 when not; 2 when
#                                           an archive for it is there but not the one listed
#
# The build takes on the order of an hour of CPU on 2 cores (more under load); it runs under `nice -n 10` with -j 2 (or
# TOVU_QT_JOBS). Its log is <key>.log beside the folder.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
packages=(cmake ninja-build perl dpkg-dev xz-utils binutils-mingw-w64-x86-64 g++-mingw-w64-x86-64-posix
    gcc-mingw-w64-x86-64-posix qt6-base-dev qt6-base-dev-tools)
source "$root/scripts/common.sh"

mode=build
case "${1:-}" in
    "") ;;
    --prefix) mode=prefix ;;
    --cached) mode=cached ;;
    *) die "usage: windows-qt.sh [--prefix | --cached]" ;;
esac

triplet=x86_64-w64-mingw32
cache=${TOVU_QT_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tovu-qt-mingw}
mirror=${TOVU_DEBIAN_MIRROR:-http://deb.debian.org/debian}
security_mirror=${TOVU_DEBIAN_SECURITY_MIRROR:-http://deb.debian.org/debian-security}

# The options of Qt's build. Each one changes the key, so a change here builds Qt anew.
qt_options=(
    -DCMAKE_BUILD_TYPE=Release
    -DFEATURE_optimize_size=ON # -Os: smaller DLLs, and quicker to compile than -O2
    -DBUILD_SHARED_LIBS=ON
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
    -DQT_BUILD_TOOLS_WHEN_CROSSCOMPILING=OFF
    # The modules Tovu does not use.
    -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF
    -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF
    -DFEATURE_opengl=OFF -DINPUT_opengl=no -DFEATURE_vulkan=OFF
    # Image formats beyond PNG (built into QtGui): none.
    -DFEATURE_gif=OFF -DFEATURE_jpeg=OFF -DFEATURE_ico=OFF
    # Debian's source package has no tablet headers (src/3rdparty/wintab is removed from it).
    -DFEATURE_tabletevent=OFF
    # Fonts through GDI, FreeType for the offscreen platform: without Direct2D (and its platform
    # plug-in), DirectWrite 3's font database would be asked for by the windows plug-in but not built.
    -DFEATURE_direct2d=OFF -DFEATURE_directwrite=OFF -DFEATURE_directwrite3=OFF
    # There are no MinGW builds of these libraries on Debian: Qt's own copies, or none.
    -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_freetype=OFF
    -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_doubleconversion=OFF
    -DFEATURE_zstd=OFF -DFEATURE_icu=OFF -DFEATURE_glib=OFF -DFEATURE_openssl=OFF
)

# Raise it when a change to the steps below should build Qt anew.
recipe=1

archives=${TOVU_QT_ARCHIVES:-$root/../shared/cache/qt-mingw}
# The archives of this script's folders that may be unpacked: key and SHA-256.
known_archives=(
    "6.4.2+dfsg-10-f45b5eb83d70 42cffee9a815e121839892426e6b1991659216cf3e7d2d3df019d324b20f29fe"
)
qt_package=qt6-base
qt_version=$(dpkg-query -W -f='${Version}' qt6-base-dev 2>/dev/null || true)
compiler_versions() {
    dpkg-query -W -f='${Package} ${Version}\n' g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev \
        binutils-mingw-w64-x86-64 2>/dev/null || true
}
key_of() {
    {
        printf '%s\n' "$qt_package $qt_version" "${qt_options[@]}"
        compiler_versions
        printf 'recipe %s\n' "$recipe"
    } | sha256sum | cut -c1-12
}

# An archive that is there but cannot be taken ends the script with status 2 (1 is "not cached").
refuse() {
    printf '\nerror: %s\n' "$*" >&2
    exit 2
}

# from_archive PREFIX: unpacks the archive of PREFIX's folder, when there is one whose SHA-256 is
# the known one, into the cache. 0 when the folder is complete then; 1 when there is no archive.
from_archive() {
    local name file expected="" line actual part unpack
    name=$(basename "$1")
    file="$archives/$name.tar.xz"
    [ -f "$file" ] || return 1
    for line in "${known_archives[@]}"; do
        [ "${line%% *}" = "$name" ] && expected=${line#* }
    done
    [ -n "$expected" ] || refuse "$file has no known SHA-256 in scripts/windows-qt.sh: it is not unpacked"
    actual=$(sha256sum "$file" | cut -d' ' -f1)
    [ "$actual" = "$expected" ] || refuse "$file is not the archive this script knows (SHA-256 $actual, not $expected): it is not unpacked"
    # Every entry must lie inside the one folder the key names.
    while IFS= read -r part; do
        case "$part" in
            */../* | */..) refuse "$file holds the entry $part: it is not unpacked" ;;
            "$name" | "$name"/*) ;;
            *) refuse "$file holds the entry $part outside $name/: it is not unpacked" ;;
        esac
    done < <(tar -tJf "$file")
    mkdir -p "$cache"
    unpack=$(mktemp -d "$cache/.unpack.XXXXXX")
    tar -xJf "$file" -C "$unpack" --no-same-owner || { rm -rf "$unpack"; refuse "could not unpack $file"; }
    [ -f "$unpack/$name/.complete" ] || { rm -rf "$unpack"; refuse "$file holds no complete folder $name"; }
    rm -rf "$1"
    mv "$unpack/$name" "$1"
    rmdir "$unpack"
    say "Qt for Windows taken from $file (SHA-256 checked) into $1"
}

if [ "$mode" = prefix ]; then
    [ -n "$qt_version" ] || die "qt6-base-dev is not installed: run scripts/windows-qt.sh once to install it"
    printf '%s\n' "$cache/${qt_version//[^A-Za-z0-9.+-]/_}-$(key_of)"
    exit 0
fi
if [ "$mode" = cached ]; then
    if [ -n "$qt_version" ]; then
        prefix="$cache/${qt_version//[^A-Za-z0-9.+-]/_}-$(key_of)"
        [ -f "$prefix/.complete" ] && exit 0
    fi
    # An archive can only be matched with the compilers and Qt's packages installed: the key names them.
    compgen -G "$archives/*.tar.xz" >/dev/null || exit 1
    install_missing >&2
    qt_version=$(dpkg-query -W -f='${Version}' qt6-base-dev)
    prefix="$cache/${qt_version//[^A-Za-z0-9.+-]/_}-$(key_of)"
    [ -f "$prefix/.complete" ] && exit 0
    from_archive "$prefix" >&2 && exit 0
    say "No archive in $archives is for $(basename "$prefix")" >&2
    exit 1
fi

install_missing
qt_version=$(dpkg-query -W -f='${Version}' qt6-base-dev)
key=$(key_of)
prefix="$cache/${qt_version//[^A-Za-z0-9.+-]/_}-$key"
if [ -f "$prefix/.complete" ]; then
    say "Qt for Windows ($qt_package $qt_version) is already built in $prefix"
    printf '%s\n' "$prefix"
    exit 0
fi
if from_archive "$prefix"; then
    printf '%s\n' "$prefix"
    exit 0
fi

started=$SECONDS
log="$prefix.log"
mkdir -p "$cache"
: >>"$log"
say "Building Qt for Windows from Debian's $qt_package $qt_version into $prefix (log: $log)"

# The source package, through an apt state of its own.
src="$cache/src-${qt_version//[^A-Za-z0-9.+-]/_}"
apt_state="$src/apt"
mkdir -p "$apt_state/lists/partial" "$apt_state/cache/archives/partial" "$apt_state/sources.list.d"
codename=$(. /etc/os-release && printf '%s' "$VERSION_CODENAME")
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
{
    printf 'deb-src [signed-by=%s] %s %s main\n' "$keyring" "$mirror" "$codename"
    printf 'deb-src [signed-by=%s] %s %s-updates main\n' "$keyring" "$mirror" "$codename"
    printf 'deb-src [signed-by=%s] %s %s-security main\n' "$keyring" "$security_mirror" "$codename"
} >"$apt_state/sources.list"
apt_options=(-o "Dir::Etc::sourcelist=$apt_state/sources.list" -o "Dir::Etc::sourceparts=$apt_state/sources.list.d"
    -o "Dir::State::Lists=$apt_state/lists" -o "Dir::Cache=$apt_state/cache" -o APT::Sandbox::User=root)
if [ ! -f "$src/qtbase/.extracted" ]; then
    say "Fetching Debian's source package $qt_package $qt_version"
    step=$SECONDS
    rm -rf "$src/qtbase"
    (
        cd "$src"
        apt-get "${apt_options[@]}" -q update
        apt-get "${apt_options[@]}" -q source --download-only "$qt_package=$qt_version"
        dpkg-source -x "${qt_package}_${qt_version#*:}.dsc" qtbase
    ) >>"$log" 2>&1 || { tail -n 30 "$log" >&2; die "could not fetch or unpack $qt_package $qt_version (log: $log)"; }
    touch "$src/qtbase/.extracted"
    say "Source fetched and unpacked in $((SECONDS - step)) s"
fi

host_cmake=/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/cmake
[ -f "$host_cmake/Qt6/Qt6Config.cmake" ] || die "Debian's Qt (the host Qt) is not in $host_cmake"
# A build that was cut short (its folder is kept until the end) goes on where it stopped.
build="$prefix.build"
rm -rf "$prefix"
configure_time=0
if [ -f "$build/.configured" ]; then
    say "Going on with the build in $build"
else
    rm -rf "$build"
    mkdir -p "$build"
    say "Configuring Qt for $triplet"
    step=$SECONDS
    nice -n 10 cmake -S "$src/qtbase" -B "$build" -G Ninja \
        -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR=x86_64 \
        -DCMAKE_C_COMPILER=$triplet-gcc-posix -DCMAKE_CXX_COMPILER=$triplet-g++-posix \
        -DCMAKE_RC_COMPILER=$triplet-windres \
        -DCMAKE_FIND_ROOT_PATH=/usr/$triplet -DCMAKE_FIND_ROOT_PATH_MODE_PROGRAM=NEVER \
        -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY \
        -DCMAKE_FIND_ROOT_PATH_MODE_PACKAGE=ONLY \
        -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="$host_cmake" \
        -DCMAKE_INSTALL_PREFIX="$prefix" "${qt_options[@]}" >>"$log" 2>&1 \
        || { tail -n 40 "$log" >&2; die "Qt's configuration failed (log: $log)"; }
    touch "$build/.configured"
    configure_time=$((SECONDS - step))
    say "Configured in $configure_time s"
fi

say "Building Qt (nice -n 10, -j ${TOVU_QT_JOBS:-2}); this takes a while"
step=$SECONDS
nice -n 10 cmake --build "$build" -j "${TOVU_QT_JOBS:-2}" >>"$log" 2>&1 \
    || { tail -n 40 "$log" >&2; die "Qt's build failed (log: $log)"; }
build_time=$((SECONDS - step))
say "Built in $build_time s"

cmake --install "$build" --strip >>"$log" 2>&1 || { tail -n 20 "$log" >&2; die "Qt's installation failed (log: $log)"; }

# The MinGW runtime Qt's DLLs need (Debian ships them unstripped), so that the folder runs as it is.
runtime_dir=$(dirname "$($triplet-g++-posix -print-file-name=libstdc++-6.dll)")
for dll in "$runtime_dir/libstdc++-6.dll" "$runtime_dir/libgcc_s_seh-1.dll" \
    "$($triplet-gcc-posix -print-file-name=libwinpthread-1.dll)"; do
    [ -f "$dll" ] || die "the MinGW runtime DLL $(basename "$dll") was not found"
    $triplet-strip --strip-unneeded -o "$prefix/bin/$(basename "$dll")" "$dll"
done

# Qt is LGPL-3: its licence texts and where these DLLs come from go with them.
mkdir -p "$prefix/share/doc/qt"
cp "$src/qtbase"/LICENSE.* "$prefix/share/doc/qt/" 2>/dev/null || true
[ -d "$src/qtbase/LICENSES" ] && cp -r "$src/qtbase/LICENSES" "$prefix/share/doc/qt/"
cp "$src/qtbase/debian/copyright" "$prefix/share/doc/qt/debian-copyright"
{
    printf 'Qt %s for 64-bit Windows (qtbase only), built with MinGW-w64\n\n' "${qt_version%%+*}"
    printf 'Source: Debian'"'"'s source package %s, version %s (Debian %s), unchanged,\n' \
        "$qt_package" "$qt_version" "$codename"
    printf 'with the patches Debian applies (debian/patches). Get it with\n'
    printf '  apt-get source %s=%s\n' "$qt_package" "$qt_version"
    printf 'given a "deb-src %s %s main" entry.\n\n' "$mirror" "$codename"
    printf 'Compilers:\n'
    compiler_versions | sed 's/^/  /'
    printf '\nConfigured with:\n'
    printf '  %s\n' "${qt_options[@]}"
    printf '\nBuilt by Tovu'"'"'s scripts/windows-qt.sh, which does all of the above: run\n'
    printf '  bash scripts/windows-qt.sh\n'
    printf 'on Debian %s to build the same DLLs again.\n' "$codename"
    printf '\nQt is licensed under the GNU LGPL version 3 (LICENSE.LGPL3 or LICENSES/ beside this file);\n'
    printf 'debian-copyright lists the licences of every part of the source package.\n'
} >"$prefix/share/doc/qt/SOURCE.txt"

rm -rf "$build"
touch "$prefix/.complete"
say "Qt for Windows is in $prefix: $(du -sh "$prefix" | cut -f1) (DLLs and plug-ins: $(find "$prefix" -name '*.dll' -print0 | du -ch --files0-from=- | tail -n1 | cut -f1)); configured in $configure_time s, built in $build_time s, $((SECONDS - started)) s in all"
printf '%s\n' "$prefix"
