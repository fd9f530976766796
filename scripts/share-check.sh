#!/usr/bin/env bash
# Tovu over real network file systems on this machine, on the loopback address only. A Samba server
# shares a scratch folder (port, pid, lock and state directories of its own; a Samba account made
# for the run) and an SSH server serves the same folder (its own sshd_config, a host key and a
# client key made for the run). The folder is mounted through FUSE twice: with smbnetfs (SMB) and
# with sshfs (SFTP). Over each mount, at the same time, with its own working folder and its own
# Tovu process:
#   - a soak: a new reading written directly in the served folder every 2.5 s (each Meas.txt
#     replaced by a rename and stamped a minute after the one before, starting 400 minutes in the
#     past), read by Tovu through the mount and written by it to Meas.dat through the mount;
#   - a reader on the server side polls Meas.dat every 20 ms: each record it sees must be whole and
#     one of those written, in order; from it come transferred, lost, wrong and the delay from the
#     write of Meas.txt to Meas.dat changing;
#   - the share goes away: once a third of the readings are through, the server is stopped (with
#     every connection it holds) for 60 s, a reading is written meanwhile, and the server is started
#     again. Tovu must say why it cannot read (the reason first), write nothing wrong, and take
#     that reading by itself once the share is back.
# Prints per mount a line such as
#   smbnetfs: 300 changes, 300 transferred, 0 lost, 0 wrong; delay median 1.2 s, worst 2.3 s; share away 60 s: recovered
# and exits non-zero if a reading is lost or wrong, or the share does not recover. Everything it
# starts is stopped and unmounted at its end, also when it fails; its logs are kept when it fails.
# Usage: scripts/share-check.sh [BUILD_DIR]   (default build/; run as root, or with sudo for apt-get)
# Settings for trying other cases (the defaults are what CI runs):
#   SHARE_CHECK_CHANGES (300), SHARE_CHECK_EVERY_MS (2500), SHARE_CHECK_AWAY (60 s),
#   SHARE_CHECK_MOUNTS ("smbnetfs sshfs"), SHARE_CHECK_SSHFS_OPTIONS, SHARE_CHECK_SMBNETFS_OPTIONS
#   (the FUSE mount options; see docs/network-share.md for what they change).
set -euo pipefail
export LC_ALL=C
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
packages=(samba smbnetfs sshfs fuse3 openssh-server openssh-client perl)
source "$root/scripts/common.sh"

build=$(realpath "${1:-$root/build}")
changes=${SHARE_CHECK_CHANGES:-300}
every_ms=${SHARE_CHECK_EVERY_MS:-2500}
away=${SHARE_CHECK_AWAY:-60}
read -r -a mounts <<<"${SHARE_CHECK_MOUNTS:-smbnetfs sshfs}"
# sshfs keeps file attributes in a cache of its own for 20 s unless told not to: Tovu would see a
# new modification time up to 20 s late, long after the next reading replaced the file. Without
# reconnect, sshfs ends with the connection and the mount stays dead when the server is back.
sshfs_options=${SHARE_CHECK_SSHFS_OPTIONS-reconnect,dir_cache=no}
smbnetfs_options=${SHARE_CHECK_SMBNETFS_OPTIONS-}
idle_ms=200
poll_ms=20
for n in "$changes" "$every_ms" "$away"; do
    [[ $n =~ ^[1-9][0-9]{0,5}$ ]] || die "SHARE_CHECK_CHANGES, SHARE_CHECK_EVERY_MS and SHARE_CHECK_AWAY are whole numbers from 1"
done
(( changes >= 3 )) || die "SHARE_CHECK_CHANGES must be at least 3"
for m in "${mounts[@]}"; do
    [[ $m == smbnetfs || $m == sshfs ]] || die "SHARE_CHECK_MOUNTS names smbnetfs and sshfs, not $m"
done

install_missing
[[ -x $build/tovu ]] || die "$build/tovu is not built (bash scripts/test.sh builds it)"
[[ -c /dev/fuse ]] || die "FUSE is not available here: /dev/fuse is missing (in a container, give it --device /dev/fuse and CAP_SYS_ADMIN)"
[[ $(id -u) -eq 0 ]] || die "the servers and the FUSE mounts need root (run with sudo)"

started=$SECONDS
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tovu-share.XXXXXX")
served=$scratch/served
mkdir -p "$served" "$scratch/logs"
touch "$scratch/pids"
made_run_sshd=0
failed=1

# --- Processes: every one the script starts is noted in $scratch/pids and ended by its id ---------

track() { echo "$1" >>"$scratch/pids"; }

# The children of process $1, and theirs (the servers fork one process per connection).
descendants() {
    local child
    for child in $(cat /proc/"$1"/task/*/children 2>/dev/null); do
        echo "$child"
        descendants "$child"
    done
}

alive() {
    local stat
    read -r stat 2>/dev/null <"/proc/$1/stat" || return 1
    stat=${stat##*) }
    [[ ${stat%% *} != Z ]]
}

any_alive() {
    local p
    for p; do alive "$p" && return 0; done
    return 1
}

# stop_tree PID: ends the process and all its descendants (TERM, then KILL after 5 s).
stop_tree() {
    local pids p _
    alive "$1" || return 0
    pids=("$1" $(descendants "$1"))
    kill "${pids[@]}" 2>/dev/null || true
    for _ in $(seq 50); do
        any_alive "${pids[@]}" || break
        sleep 0.1
    done
    for p in "${pids[@]}"; do alive "$p" && kill -KILL "$p" 2>/dev/null; done
    wait "$1" 2>/dev/null || true
}

cleanup() {
    local rc=$? p m
    trap - EXIT INT TERM
    # The programs and the readers first (newest first), then the mounts, then the servers.
    for p in $(tac "$scratch/pids" 2>/dev/null); do stop_tree "$p"; done
    for m in "$scratch"/mnt-*; do
        [[ -d $m ]] || continue
        mountpoint -q "$m" && { fusermount -u "$m" 2>/dev/null || fusermount -u -z "$m" 2>/dev/null || true; }
    done
    for p in $(cat "$scratch"/fuse-*.pid "$scratch"/server-*.pid 2>/dev/null); do stop_tree "$p"; done
    (( made_run_sshd )) && { rmdir /run/sshd 2>/dev/null || true; }
    if (( failed || rc != 0 )); then
        echo "The logs are kept in $scratch/logs" >&2
    else
        rm -rf "$scratch"
    fi
    exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# wait_for SECONDS COMMAND...: runs COMMAND every 0.1 s until it succeeds; fails after SECONDS.
wait_for() {
    local tries=$(( $1 * 10 )) _
    shift
    for _ in $(seq "$tries"); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

port_in_use() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# A free port from 20000 to 59999, not $1.
free_port() {
    local port _
    for _ in $(seq 50); do
        port=$(( 20000 + (RANDOM * 32768 + RANDOM) % 40000 ))
        [[ $port != "${1:-}" ]] && ! port_in_use "$port" && { echo "$port"; return; }
    done
    die "no free port found on 127.0.0.1"
}

now_us() { local t=$EPOCHREALTIME; echo "${t/./}"; }

# sleep_until MICROSECONDS: sleeps until that time (the epoch in microseconds), if it is ahead.
sleep_until() {
    local t=$EPOCHREALTIME d
    d=$(( $1 - ${t/./} ))
    (( d > 0 )) && sleep "$(( d / 1000000 )).$(printf '%06d' $(( d % 1000000 )))"
    return 0
}

# --- The Samba server ------------------------------------------------------------------------------

smb_port=$(free_port)
smb_password=$(head -c 18 /dev/urandom | base64 | tr -d '/+=')
mkdir -p "$scratch"/samba/{run,lock,state,cache,private}
cat >"$scratch/samba/smb.conf" <<EOF
[global]
    server role = standalone server
    workgroup = WORKGROUP
    netbios name = TOVUCHECK
    interfaces = 127.0.0.1
    bind interfaces only = yes
    smb ports = $smb_port
    disable netbios = yes
    pid directory = $scratch/samba/run
    ncalrpc dir = $scratch/samba/run/ncalrpc
    lock directory = $scratch/samba/lock
    state directory = $scratch/samba/state
    cache directory = $scratch/samba/cache
    private dir = $scratch/samba/private
    passdb backend = tdbsam:$scratch/samba/private/passdb.tdb
    log file = $scratch/logs/smbd.log
    log level = 1
    load printers = no
    printing = bsd
    printcap name = /dev/null
    disable spoolss = yes
    usershare path =
    map to guest = never
[served]
    path = $served
    read only = no
EOF
# The run's own account, in the run's own password database (the Unix account is root's).
printf '%s\n%s\n' "$smb_password" "$smb_password" |
    smbpasswd -c "$scratch/samba/smb.conf" -s -a root >"$scratch/logs/smbpasswd.log" 2>&1 ||
    { cat "$scratch/logs/smbpasswd.log" >&2; die "smbpasswd could not make the run's Samba account"; }

start_smbd() {
    setsid smbd --foreground --no-process-group --debug-stdout --configfile="$scratch/samba/smb.conf" \
        >>"$scratch/logs/smbd.out" 2>&1 </dev/null &
    echo $! >"$scratch/server-smbd.pid"
    wait_for 20 port_in_use "$smb_port" ||
        { cat "$scratch/logs/smbd.out" >&2; die "smbd does not listen on 127.0.0.1:$smb_port (its log above)"; }
}

# --- The SSH server --------------------------------------------------------------------------------

ssh_port=$(free_port "$smb_port")
mkdir -p "$scratch/ssh"
ssh-keygen -q -t ed25519 -N '' -C tovu-share-host -f "$scratch/ssh/host_key"
ssh-keygen -q -t ed25519 -N '' -C tovu-share-client -f "$scratch/ssh/client_key"
cp "$scratch/ssh/client_key.pub" "$scratch/ssh/authorized_keys"
echo "[127.0.0.1]:$ssh_port $(cut -d' ' -f1,2 "$scratch/ssh/host_key.pub")" >"$scratch/ssh/known_hosts"
cat >"$scratch/ssh/sshd_config" <<EOF
ListenAddress 127.0.0.1:$ssh_port
HostKey $scratch/ssh/host_key
PidFile $scratch/ssh/sshd.pid
AuthorizedKeysFile $scratch/ssh/authorized_keys
PermitRootLogin prohibit-password
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
AllowTcpForwarding no
X11Forwarding no
PrintMotd no
Subsystem sftp internal-sftp
EOF
# The client's own settings: nothing is read from ~/.ssh. A lost server is noticed within 4 s even
# when no packet comes back.
cat >"$scratch/ssh/ssh_config" <<EOF
Host tovu-share
    HostName 127.0.0.1
    Port $ssh_port
    User root
    IdentityFile $scratch/ssh/client_key
    IdentitiesOnly yes
    UserKnownHostsFile $scratch/ssh/known_hosts
    StrictHostKeyChecking yes
    BatchMode yes
    ServerAliveInterval 2
    ServerAliveCountMax 2
EOF
# sshd needs its privilege separation directory, which only its service makes.
if [[ ! -d /run/sshd ]]; then
    mkdir -m 755 /run/sshd
    made_run_sshd=1
fi
/usr/sbin/sshd -t -f "$scratch/ssh/sshd_config" || die "sshd does not accept its settings ($scratch/ssh/sshd_config)"

start_sshd() {
    setsid /usr/sbin/sshd -D -e -f "$scratch/ssh/sshd_config" >>"$scratch/logs/sshd.out" 2>&1 </dev/null &
    echo $! >"$scratch/server-sshd.pid"
    wait_for 20 port_in_use "$ssh_port" ||
        { cat "$scratch/logs/sshd.out" >&2; die "sshd does not listen on 127.0.0.1:$ssh_port (its log above)"; }
}

# stop_server NAME: the server and every connection it holds.
stop_server() { stop_tree "$(cat "$scratch/server-$1.pid")"; }

say "Starting smbd on 127.0.0.1:$smb_port and sshd on 127.0.0.1:$ssh_port, serving $served"
start_smbd
start_sshd

# --- The mounts ------------------------------------------------------------------------------------

# The served folder as each mount shows it.
declare -A share_path
mnt_smb=$scratch/mnt-smbnetfs
mnt_ssh=$scratch/mnt-sshfs
share_path[smbnetfs]=$mnt_smb/127.0.0.1:$smb_port/served
share_path[sshfs]=$mnt_ssh

mount_smbnetfs() {
    mkdir -p "$mnt_smb" "$scratch/smbnetfs-home/.smb"
    # The client's own settings (libsmbclient reads $HOME/.smb/smb.conf): no network browsing.
    cat >"$scratch/smbnetfs-home/.smb/smb.conf" <<EOF
[global]
    client min protocol = SMB2
    disable netbios = yes
    name resolve order = host
EOF
    cat >"$scratch/smbnetfs-home/.smb/smbnetfs.conf" <<EOF
smb_query_browsers "false"
use_libsecret "false"
auth "root" "$smb_password"
EOF
    chmod 600 "$scratch/smbnetfs-home/.smb/"*
    HOME=$scratch/smbnetfs-home smbnetfs "$mnt_smb" -f \
        -o "config=$scratch/smbnetfs-home/.smb/smbnetfs.conf${smbnetfs_options:+,$smbnetfs_options}" \
        >"$scratch/logs/smbnetfs.out" 2>&1 </dev/null &
    echo $! >"$scratch/fuse-smbnetfs.pid"
}

mount_sshfs() {
    mkdir -p "$mnt_ssh"
    sshfs -f -F "$scratch/ssh/ssh_config" "tovu-share:$served" "$mnt_ssh" \
        ${sshfs_options:+-o "$sshfs_options"} >"$scratch/logs/sshfs.out" 2>&1 </dev/null &
    echo $! >"$scratch/fuse-sshfs.pid"
}

for m in "${mounts[@]}"; do
    mkdir -p "$served/$m/meas" "$served/$m/dat"
    "mount_$m"
done
for m in "${mounts[@]}"; do
    wait_for 30 test -d "${share_path[$m]}/$m/meas" ||
        { cat "$scratch/logs/$m.out" >&2; die "$m does not show the share at ${share_path[$m]} (its log above)"; }
    say "$m shows the share at ${share_path[$m]}"
done

# --- One mount's run -------------------------------------------------------------------------------

# The readings, 0 (read at start-up) to $changes: for each its number, stamp (also its modification
# time: a minute apart, starting 400 minutes ago so that none lies ahead of the clock), the line
# written to Meas.txt and the 22 bytes Meas.dat must then hold, in hex (count int16, stamp int32,
# four single-precision values, little-endian), packed here by Perl, apart from Tovu's own code.
make_readings() {
    perl -e '
        my ($n, $first) = @ARGV;
        for my $i (0 .. $n) {
            my $stamp = $first + 60 * $i;
            my @m = (sprintf("12.%03d", $i * 37 % 1000), sprintf("0.%03d", $i * 91 % 1000),
                     sprintf("101.%03d", $i * 53 % 1000), sprintf("-2.%03d", $i * 17 % 1000));
            my $record = pack("s<l<f<f<f<f<", 4, $stamp, @m);
            print join(" ", $i, $stamp, join(",", 4, $stamp, @m), unpack("H*", $record)), "\n";
        }' "$changes" "$(( $(date +%s) - 400 * 60 ))"
}

# poll_record FILE SECONDS: the reader on the server side. Reads the first bytes of FILE every
# $poll_ms ms for at most SECONDS and prints the time and what it saw whenever that changes: the
# record in hex, "short:N" for a file of fewer than 22 bytes, or "missing".
poll_record() {
    perl -MTime::HiRes=time,sleep -e '
        my ($file, $seconds, $period) = @ARGV;
        $| = 1;
        my ($end, $last) = (time + $seconds, "");
        while (time < $end) {
            my $seen = "missing";
            if (open(my $f, "<:raw", $file)) {
                my $n = sysread($f, my $bytes, 64) // 0;
                close $f;
                $seen = $n >= 22 ? unpack("H*", substr($bytes, 0, 22)) : "short:$n";
            }
            if ($seen ne $last) { printf "%.6f %s\n", time, $seen; $last = $seen; }
            sleep $period;
        }' "$1" "$2" "$(( poll_ms ))e-3"
}

stamp_lines() {
    local line
    while IFS= read -r line; do printf '%s %s\n' "$EPOCHREALTIME" "$line"; done
}

# The Tovu program that watches, in the current directory (which holds Tovu.bin): the headless
# program once it is built, else the window program on Qt's offscreen platform with Run pressed.
# Either writes its status lines to stderr (the window program under the category tovu.status).
tovu_driver() {
    if [[ -x $build/tovu-headless ]]; then
        exec "$build/tovu-headless" "${stale_option[@]}"
    else
        exec "$build/tovu" --run "${stale_option[@]}" -platform offscreen
    fi
}

# write_reading DIR N: writes reading N as the measuring PC does, to a temporary file stamped with
# its time and renamed over DIR/Meas.txt; notes when it was written.
write_reading() {
    local n stamp line hex
    read -r n stamp line hex <<<"${readings[$2]}"
    printf '%s\r\n' "$line" >"$1/.Meas.txt.tmp"
    touch -d "@$stamp" "$1/.Meas.txt.tmp"
    mv -f "$1/.Meas.txt.tmp" "$1/Meas.txt"
    echo "$n $EPOCHREALTIME" >>"$run/writes"
}

# seen N: reading N's record has been seen in Meas.dat by the reader on the server side.
seen() { grep -q " ${hexes[$1]}\$" "$run/seen"; }

# THE STALE ALARM: Tovu warns when no new reading came for longer than its limit, by default at
# least 5 minutes, longer than the share is away here. Where the program takes --stale-after, the
# limit is set to half the time away and the warning must come while the share is away; where it
# does not (the window program today), the alarm is not checked and the report says so.
stale_option=()
if "$build/tovu" --help 2>/dev/null | grep -q -- --stale-after; then
    stale_option=(--stale-after "$(( away / 2 ))s")
fi

# check_stale_alarm LOG FROM TO: the warning came between the times FROM and TO.
check_stale_alarm() {
    if (( ${#stale_option[@]} == 0 )); then
        echo "  stale alarm: NOT CHECKED: this tovu does not take --stale-after, and its own limit (at least 5 min) is longer than the $away s away"
        return 0
    fi
    local line
    line=$(awk -v a="$2" -v b="$3" '$1 >= a && $1 <= b && /No new reading for/ { printf "%.1f s after the server stopped: ", $1 - a; sub(/^[^ ]+ /, ""); print; exit }' "$1")
    if [[ -n $line ]]; then
        echo "  stale alarm (limit ${stale_option[1]}): came $line"
    else
        echo "  stale alarm (limit ${stale_option[1]}): DID NOT COME while the share was away"
        return 1
    fi
}

# run_mount NAME: the soak, the reader, the share going away; leaves its figures in $run.
run_mount() {
    local name=$1 server
    [[ $name == smbnetfs ]] && server=smbd || server=sshd
    run=$scratch/$name
    mkdir -p "$run/work"
    local meas=$served/$name/meas dat=$served/$name/dat
    : >"$run/writes"

    # The reader starts before Tovu, so that it sees Meas.dat come into being.
    poll_record "$dat/Meas.dat" $(( changes * every_ms / 1000 + away + 600 )) >"$run/seen" &
    track $!
    write_reading "$meas" 0
    write_tovu_bin "$run/work/Tovu.bin" "${share_path[$name]}/$name/meas" "${share_path[$name]}/$name/dat" "$idle_ms"
    (cd "$run/work" && tovu_driver) 2> >(stamp_lines >"$run/tovu.log") >/dev/null &
    track $!
    wait_for 60 seen 0 || die "$name: Tovu did not transfer the first reading within 60 s (its log: $run/tovu.log)"

    local every_us=$(( every_ms * 1000 )) next i at=$(( changes / 3 )) stop_us back_us
    next=$(( $(now_us) + every_us ))
    for (( i = 1; i <= changes; i++ )); do
        if (( i == at )); then
            # The share goes away once the reading before has been taken (it was written while the
            # share was up and must not be lost); a reading is written while it is away.
            wait_for 15 seen $(( i - 1 )) || true
            stop_us=$(now_us)
            stop_server "$server"
            sleep_until $(( stop_us + away * 500000 ))
            write_reading "$meas" "$i"
            sleep_until $(( stop_us + away * 1000000 ))
            back_us=$(now_us)
            "start_$server"
            echo "$i $stop_us $back_us" >"$run/away"
            wait_for 60 seen "$i" || true
            next=$(( $(now_us) + every_us ))
            continue
        fi
        sleep_until "$next"
        write_reading "$meas" "$i"
        next=$(( next + every_us ))
    done
    wait_for 15 seen "$changes" || true
    sleep 1
}

# report NAME: the line for the mount, from what the run left; fails when a reading is lost or
# wrong or the share did not come back.
report() {
    local name=$1 run=$scratch/$1 k stop_us back_us stop back
    read -r k stop_us back_us <"$run/away"
    stop=$(( stop_us / 1000000 )).$(printf '%06d' $(( stop_us % 1000000 )))
    back=$(( back_us / 1000000 )).$(printf '%06d' $(( back_us % 1000000 )))
    # The first line Tovu wrote while the share was away, and whether it puts the reason first:
    # after the clock comes the reason (a word, not a path), the path of Meas.txt comes last.
    local said
    # A status line is "<time> hh:mm:ss text" (tovu-headless) or "<time> tovu.status: hh:mm:ss text".
    said=$(awk -v a="$stop" -v b="$back" '$1 >= a && $1 <= b && ($2 == "tovu.status:" || $2 ~ /^[0-9][0-9]:[0-9][0-9]:[0-9][0-9]$/) && !/Reading transferred/ {
        sub(/^[^ ]+ (tovu\.status: )?/, ""); print; exit }' "$run/tovu.log")
    local reason_first=0 meas_txt="${share_path[$name]}/$name/meas/Meas.txt"
    [[ $said =~ ^[0-9]{2}:[0-9]{2}:[0-9]{2}\ [A-Z] && $said == *": $meas_txt" ]] && reason_first=1

    awk -v name="$name" -v n="$changes" -v k="$k" -v back="$back" -v away="$away" -v poll_ms="$poll_ms" \
        -v said="$said" -v reason_first="$reason_first" '
        FNR == 1 { file++ }
        file == 1 { index_of[$4] = $1; next }          # the readings: number, stamp, line, hex
        file == 2 { written[$1] = $2; next }           # when each was written
        file == 3 {                                    # what the reader saw, in order
            if ($2 in index_of) {
                j = index_of[$2]
                records++
                if (have && j <= last) { wrong++; print "  wrong: reading " j " came back after reading " last }
                else if (!(j in first)) first[j] = $1
                have = 1; last = j
            } else if (!have && ($2 == "missing" || $2 == "short:0")) {
                if ($2 == "short:0") created_empty++
            } else { wrong++; print "  wrong: the reader saw " $2 }
            next
        }
        END {
            for (i = 1; i <= n; i++) {
                if (!(i in first)) { lost++; print "  lost: reading " i; continue }
                transferred++
                if (i != k) printf "%.3f\n", first[i] - written[i] > "/dev/stderr"
            }
            recovered = (k in first) && first[k] > back && reason_first
            detail = (k in first) ? sprintf("the reading written while it was away reached Meas.dat %.1f s after the server was back", first[k] - back) \
                                  : "the reading written while it was away never reached Meas.dat"
            print "  share away: " detail
            print "  Tovu said while it was away: " (said == "" ? "nothing" : said) (reason_first ? "" : "  (not reason first)")
            printf "  Meas.dat on the server: a reader polling it every %s ms saw %d records, each whole and one of those written, in order%s\n", poll_ms, records, wrong ? " but for the wrong ones above" : ""
            if (created_empty) print "  the reader saw Meas.dat empty " created_empty " time(s) just after Tovu created it"
            printf "RESULT %d %d %d %d %d\n", n, transferred + 0, lost + 0, wrong + 0, recovered
        }' "$scratch/readings" "$run/writes" "$run/seen" 2>"$run/delays" >"$run/figures"
    grep -v '^RESULT' "$run/figures" >"$run/details" || true
    # Tovu's own account: the transfers it logged (the start-up reading too), and its failures while
    # the share was up (the outage and the 15 s after it left out).
    awk -v a="$stop" -v b="$back" -v n="$changes" '
        { status = $2 == "tovu.status:" || $2 ~ /^[0-9][0-9]:[0-9][0-9]:[0-9][0-9]$/ }
        status && /Reading transferred/ { transfers++; next }
        status && !/is back/ && ($1 < a || $1 > b + 15) { failures++; if (!first) first = $0 }
        END { printf "  Tovu logged %d transfers of the %d readings (the start-up reading included) and %d failures while the share was up%s\n", transfers, n + 1, failures,
                     first ? ", the first: " first : "" }' "$run/tovu.log" >>"$run/details"
    local n transferred lost wrong recovered median worst
    read -r _ n transferred lost wrong recovered <<<"$(grep '^RESULT' "$run/figures")"
    read -r median worst <<<"$(sort -n "$run/delays" | awk '{ d[NR] = $1 } END {
        if (NR == 0) { print "- -"; exit }
        m = NR % 2 ? d[(NR + 1) / 2] : (d[NR / 2] + d[NR / 2 + 1]) / 2
        printf "%.1f %.1f\n", m, d[NR] }')"
    printf '%s: %d changes, %d transferred, %d lost, %d wrong; delay median %s s, worst %s s; share away %d s: %s\n' \
        "$name" "$n" "$transferred" "$lost" "$wrong" "$median" "$worst" "$away" \
        "$( (( recovered )) && echo recovered || echo NOT RECOVERED)" >"$run/line"
    local stale_ok=1
    check_stale_alarm "$run/tovu.log" "$stop" "$back" >>"$run/details" || stale_ok=0
    (( lost == 0 && wrong == 0 && recovered && stale_ok ))
}

# --- The runs, side by side ------------------------------------------------------------------------

make_readings >"$scratch/readings"
mapfile -t readings <"$scratch/readings"
hexes=()
for r in "${readings[@]}"; do hexes+=("${r##* }"); done

say "Running ${mounts[*]} side by side: $changes changes each, one every $every_ms ms, the share away for $away s once"
declare -A runner
for m in "${mounts[@]}"; do
    (
        trap - EXIT INT TERM
        run_mount "$m"
    ) >"$scratch/logs/run-$m.out" 2>&1 &
    runner[$m]=$!
    track $!
done
ok=1
for m in "${mounts[@]}"; do
    if ! wait "${runner[$m]}"; then
        ok=0
        echo "error: the $m run stopped early:" >&2
        cat "$scratch/logs/run-$m.out" >&2
    fi
done

say "Results"
for m in "${mounts[@]}"; do
    report "$m" || ok=0
    cat "$scratch/$m/line" "$scratch/$m/details"
    cp "$scratch/$m/tovu.log" "$scratch/logs/tovu-$m.log" 2>/dev/null || true
done
echo "share-check took $(( SECONDS - started )) s"
(( ok )) || die "a reading was lost or wrong, or the share did not come back (logs: $scratch/logs)"
failed=0
