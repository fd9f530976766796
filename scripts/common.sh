# Shared by run.sh and test.sh: installs missing Debian packages, then configures and builds.
# Sourced, not run. Expects $root (the repository) and the array $packages.

say() { printf '\n==> %s\n' "$*"; }
die() { printf '\nerror: %s\n' "$*" >&2; exit 1; }

install_missing() {
    local missing=() p
    command -v dpkg-query >/dev/null 2>&1 || die "this script needs a Debian-based system (dpkg-query not found)"
    for p in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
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

# configure_and_build TARGET [CMAKE OPTIONS...]: TARGET "all" builds everything.
configure_and_build() {
    local target=$1
    shift
    say "Configuring in $root/build"
    cmake -S "$root" -B "$root/build" "$@" >"$root/build.configure.log" 2>&1 \
        || { cat "$root/build.configure.log" >&2; die "cmake could not configure the project (log above)"; }
    say "Building"
    cmake --build "$root/build" --target "$target" -j "$(nproc)" || die "the build failed (compiler messages above)"
}
