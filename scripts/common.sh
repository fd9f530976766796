# Shared by the set-up scripts: installs missing Debian packages, then configures and builds.
# Sourced, not run. Expects $root (the repository) and the array $packages.

say() { printf '\n==> %s\n' "$*"; }
die() { printf '\nerror: %s\n' "$*" >&2; exit 1; }

# build/ is CMakePresets.json's "dev" build (warnings as errors), the same for the run and the test
# command so that neither rebuilds what the other built.

is_installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

install_missing() {
    local missing=() p
    command -v dpkg-query >/dev/null 2>&1 || die "this script needs a Debian-based system (dpkg-query not found)"
    for p in "${packages[@]}"; do
        is_installed "$p" || missing+=("$p")
    done
    if [ ${#missing[@]} -eq 0 ]; then
        say "All needed packages are installed"
        return
    fi
    say "Installing: ${missing[*]}"
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        command -v sudo >/dev/null 2>&1 || die "these packages are missing and you are not root (and sudo is not installed): ${missing[*]}
Install them as root with: apt-get install ${missing[*]}"
        sudo=(sudo)
    fi
    export DEBIAN_FRONTEND=noninteractive
    "${sudo[@]}" apt-get update -q || die "apt-get update failed (is the network to the Debian mirror up?)"
    "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}" \
        || die "apt-get could not install: ${missing[*]}"
}

# configure DIR [CMAKE OPTIONS...]: configures the build folder DIR; its log is DIR.configure.log.
configure() {
    local dir=$1
    shift
    say "Configuring in $dir"
    cmake -S "$root" -B "$dir" "$@" >"$dir.configure.log" 2>&1 \
        || { cat "$dir.configure.log" >&2; die "cmake could not configure the project (log above)"; }
}

# configure_preset PRESET [CMAKE OPTIONS...]: configures the build folder of one of
# CMakePresets.json's presets; its log is that folder's name with .configure.log.
configure_preset() {
    local preset=$1
    shift
    say "Configuring the $preset build"
    (cd "$root" && cmake --preset "$preset" "$@") >"$root/$preset.configure.log" 2>&1 \
        || { cat "$root/$preset.configure.log" >&2; die "cmake could not configure the project (log above)"; }
}

# build DIR TARGET...: "all" builds everything.
build() {
    local dir=$1
    shift
    say "Building ${*} in $dir"
    local targets=() t
    for t in "$@"; do targets+=(--target "$t"); done
    cmake --build "$dir" "${targets[@]}" -j "$(nproc)" || die "the build failed (compiler messages above)"
}

# write_tovu_bin FILE MEAS_DIR DAT_DIR: a settings record naming the two directories (each at most
# 256 bytes, space-filled), 256 zero bytes, Idle 500 ms (int32 little-endian) and Sampling 120
# (int16).
write_tovu_bin() {
    local dir
    for dir in "$2" "$3"; do
        (( $(printf '%s' "$dir" | LC_ALL=C wc -c) <= 256 )) || die "a directory longer than 256 bytes: $dir"
    done
    {
        LC_ALL=C printf '%-256s%-256s' "$2" "$3"
        head -c 256 /dev/zero
        printf '\xf4\x01\x00\x00\x78\x00'
    } >"$1"
}
