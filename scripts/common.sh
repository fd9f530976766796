# The scripts' small library: messages, installing missing Debian packages, configuring through
# CMakePresets.json and building, clean-up at exit, the time of each step, a virtual X server, a
# Tovu.bin, and the test run's summary. Sourced, not run. Expects $root (the repository);
# install_missing also the array $packages.

say() { printf '\n==> %s\n' "$*"; }
die() { printf '\nerror: %s\n' "$*" >&2; exit 1; }

# A command that fails outside a test (`if`, `||`, `&&`) ends a script run with `set -e`; this trap
# says which script, which line and which command, so that no script ends with a bare exit status.
# errtrace (set -E) carries it into functions, command substitutions and subshells, so a failure
# inside one is named where it happens, then the command around it is named too.
set -E
trap 'failed_command "$?" "${BASH_SOURCE[0]:-$0}" "$LINENO" "$BASH_COMMAND"' ERR
failed_command() {
    printf '\nerror: %s, line %s: `%s` failed with status %s\n' "${2#"$root/"}" "$3" "$4" "$1" >&2
}

# --- clean-up at exit ----------------------------------------------------------------------------

# on_exit COMMAND: runs COMMAND (a shell command as a string) when the script ends, however it
# ends; the last one added runs first. Use this instead of `trap ... EXIT`, which would replace
# the clean-up of the library (a virtual X server) or of another part of the script.
exit_steps=()
on_exit() {
    exit_steps=("$1" "${exit_steps[@]}")
    trap run_exit_steps EXIT
}
run_exit_steps() {
    local step
    for step in "${exit_steps[@]}"; do eval "$step" || true; done
}

# scratch_dir [PREFIX]: makes a temporary folder, removed at exit, and prints its path (in $TMPDIR,
# else /tmp). Call it as `work=$(scratch_dir tovu-x)`, which runs it in a subshell: so the removal is
# registered here, in the caller, by remove_at_exit.
scratch_dir() { mktemp -d "${TMPDIR:-/tmp}/${1:-tovu}.XXXXXX"; }
remove_at_exit() { on_exit "rm -rf '$1'"; }

# --- packages ------------------------------------------------------------------------------------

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

# --- configuring and building --------------------------------------------------------------------

# Every build folder is one of CMakePresets.json's presets: build/ is "dev" (warnings as errors),
# the same for the run and the test command so that neither rebuilds what the other built;
# build-release/, build-asan/, build-fuzz/, build-package/ and build-mingw/ are the others.

# build_jobs: how many compile jobs and tests run at once: $TOVU_JOBS when set, else the number of
# cores. The one rule for every script's `cmake --build -j` and `ctest -j`.
build_jobs() {
    local jobs=${TOVU_JOBS:-$(nproc)}
    [[ $jobs =~ ^[1-9][0-9]*$ ]] || die "TOVU_JOBS must be a whole number above 0, not '$jobs'"
    echo "$jobs"
}

# configure_preset PRESET [CMAKE OPTIONS...]: configures the build folder of one of
# CMakePresets.json's presets; its log is PRESET.configure.log in the repository.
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
    cmake --build "$dir" "${targets[@]}" -j "$(build_jobs)" || die "the build failed (compiler messages above)"
}

# --- the time of each step ---------------------------------------------------------------------

# start_steps: the clock of a script's steps starts now. step_done NAME: the step NAME took the time
# since the last step ended (or since start_steps). print_steps: each step's time, then the whole.
start_steps() {
    steps_started=$SECONDS
    step_started=$SECONDS
    step_times=()
}
step_done() {
    step_times+=("$(printf '%-44s %5d s' "$1" $((SECONDS - step_started)))")
    step_started=$SECONDS
}
print_steps() {
    printf '%s\n' "${step_times[@]}"
    printf '%-44s %5d s\n' "in all" $((SECONDS - steps_started))
}

# --- a virtual X server --------------------------------------------------------------------------

# start_x_server [SIZE]: starts a virtual X server (Xvfb, package xvfb) on a free display with one
# screen of SIZE (default 640x480x24), exports DISPLAY naming it and stops it at exit. Called again,
# it starts one more server (save $DISPLAY in between). No access control beyond the local socket.
start_x_server() {
    local size=${1:-640x480x24} log pid
    command -v Xvfb >/dev/null || die "Xvfb is missing (apt-get install xvfb)"
    log=$(mktemp /tmp/tovu-xvfb.XXXXXX)
    # -displayfd: the server picks a free display and writes its number to file descriptor 3.
    Xvfb -displayfd 3 -screen 0 "$size" -nolisten tcp 3>"$log.display" 2>"$log" &
    pid=$!
    on_exit "kill $pid 2>/dev/null; wait $pid 2>/dev/null; rm -f '$log' '$log.display'"
    for _ in $(seq 100); do
        [[ -s $log.display ]] && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    [[ -s $log.display ]] || die "Xvfb did not start: $(cat "$log")"
    DISPLAY=":$(head -1 "$log.display")"
    export DISPLAY
    unset WAYLAND_DISPLAY XAUTHORITY
}

# --- Tovu.bin ------------------------------------------------------------------------------------

# write_tovu_bin FILE MEAS_DIR DAT_DIR IDLE [SAMPLING]: a settings record of 774 bytes naming the
# two directories (256 bytes each, space-filled), 256 zero bytes, IDLE in milliseconds (int32
# little-endian) and SAMPLING (int16, default 120).
write_tovu_bin() {
    local file=$1 meas=$2 dat=$3 idle=$4 sampling=${5:-120} dir
    for dir in "$meas" "$dat"; do
        (( $(printf '%s' "$dir" | LC_ALL=C wc -c) <= 256 )) || die "a directory longer than 256 bytes: $dir"
    done
    [[ $idle =~ ^-?[0-9]+$ && $sampling =~ ^-?[0-9]+$ ]] || die "Idle and Sampling must be whole numbers: '$idle' '$sampling'"
    {
        LC_ALL=C printf '%-256s%-256s' "$meas" "$dat"
        head -c 256 /dev/zero
        little_endian "$idle" 4
        little_endian "$sampling" 2
    } >"$file"
}

# little_endian VALUE BYTES: VALUE as BYTES bytes, least significant first (two's complement).
little_endian() {
    local value=$1 i
    for ((i = 0; i < $2; ++i)); do
        # shellcheck disable=SC2059  # the format is the byte made here
        printf "\\x$(printf '%02x' $(((value >> (8 * i)) & 0xff)))"
    done
}

# --- Wine ----------------------------------------------------------------------------------------

# use_wine_prefix DIR: Wine with its prefix (its C: drive and registry) in DIR, quiet, without Mono's
# or Gecko's installer on the prefix's first start, and without its menu builder
# (winemenubuilder.exe), which would copy the Start-menu entries of what is installed in the prefix
# into this machine's home folder (~/.local/share/applications/wine, ~/.config/menus, icons).
# Notes what Wine has in the home folder now, for host_home_untouched.
use_wine_prefix() {
    export WINEPREFIX=$1
    export WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
    wine_in_home_before=$(wine_in_home)
}
# What Wine's menu builder leaves in the home folder: its menus, folders and entries, and Tovu's icons.
# Either folder may be missing (a home that has never run a desktop program): then it holds nothing.
wine_in_home() {
    local folders=() folder
    for folder in "$HOME/.local/share" "$HOME/.config/menus"; do
        [[ -d $folder ]] && folders+=("$folder")
    done
    [ ${#folders[@]} -gt 0 ] || return 0
    find "${folders[@]}" \( -ipath '*wine*' -o -iname '*tovu*' \) | sort
}
# host_home_untouched: fails when Wine wrote to the home folder since use_wine_prefix.
host_home_untouched() {
    local added
    added=$(comm -13 <(echo "$wine_in_home_before") <(wine_in_home))
    [ -z "$added" ] || die "Wine wrote into this machine's home folder: $(echo $added)"
    echo "ok: nothing of Wine's was written into $HOME/.local/share or $HOME/.config/menus"
}

# wine_path PATH: Wine's path of a file on this machine (drive Z: is the root).
wine_path() { printf 'Z:%s' "${1//\//\\}"; }

# A reading for the Windows checks and the 22 bytes Meas.dat must hold for it (od -An -tx1, run
# together): count 4, stamp 1234567890, 12.5, -2.5, 101.25, 0.75 as little-endian int16, int32 and
# four floats.
sample_reading=$'4,1234567890,12.5,-2.5,101.25,0.75\r\n'
sample_record=0400d202964900004841000020c00080ca420000403f

# --- the test run's summary ----------------------------------------------------------------------

# run_tests DIR [CTEST OPTIONS...]: runs ctest in the build folder DIR with the preset's settings
# (from the repository, with the given options), keeping what it printed in DIR/ctest.log, then
# prints the test summary; returns ctest's status.
run_tests() {
    local dir=$1 rc=0
    shift
    say "Running the tests"
    (cd "$root" && ctest "$@" -j "$(build_jobs)") 2>&1 | tee "$dir/ctest.log" || rc=$?
    say "The soak and the skipped tests"
    test_summary "$dir"
    return "$rc"
}

# test_summary DIR: after ctest, from what it printed (DIR/ctest.log) and its log of the last run
# (DIR/Testing/Temporary/LastTest.log): the soaks' lines, the systemd unit's exposure score, and each test that did not run with
# the reason it gave (a GoogleTest's GTEST_SKIP text, a script's "skipped: ..." line).
test_summary() {
    local log=$1/Testing/Temporary/LastTest.log
    [[ -f $log && -f $1/ctest.log ]] || { echo "(no ctest log in $1)"; return; }
    awk '
        FNR == NR {  # what ctest printed: the tests that did not run, e.g. "  12 - name (Skipped)"
            if ($0 ~ /^The following tests did not run:/) listing = 1
            else if (listing && match($0, /^[ \t]*[0-9]+ - /)) {
                entry = substr($0, RLENGTH + 1)
                name = entry; sub(/ \([^()]*\)$/, "", name)
                how = substr(entry, length(name) + 3); sub(/\)$/, "", how)
                order[++n] = name; kind[name] = how
            } else listing = 0
            next
        }
        /^[0-9]+\/[0-9]+ Test: / { name = substr($0, index($0, "Test: ") + 6); in_output = 0; next }
        /^Output:$/ { in_output = 1; getline; next }  # the line of dashes after it
        /^<end of output>$/ { in_output = 0; next }
        in_output {
            if (name == "soak" && $0 ~ / changes, .* transferred, .* lost, .* wrong$/) soak = $0
            if (name == "headless_soak" && $0 ~ / readings, .* transferred, .* lost, .* wrong$/) headless_soak = $0
            if (name == "dist_unit_verify" && $0 ~ /^unit exposure: /) exposure = $0
            if (!(name in kind)) next
            if (gtest_reason) { reason[name] = reason[name] (reason[name] == "" ? "" : "; ") $0; gtest_reason = 0 }
            if ($0 ~ /: Skipped$/) gtest_reason = 1  # GTEST_SKIP: its text follows
            if ($0 ~ /^skipped: /) reason[name] = reason[name] (reason[name] == "" ? "" : "; ") substr($0, 10)
        }
        END {
            print "soak: " (soak == "" ? "its line is not in the log (did the soak run?)" : soak)
            print "headless_soak: " (headless_soak == "" ? "its line is not in the log (did it run?)" : headless_soak)
            if (exposure != "") print exposure
            if (n == 0) print "skipped: none"
            for (i = 1; i <= n; ++i)
                print "skipped: " order[i] " (" kind[order[i]] "): " \
                    (reason[order[i]] == "" ? "no reason given" : reason[order[i]])
        }' "$1/ctest.log" "$log"
}
