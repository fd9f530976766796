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
# starts is stopped by its id and unmounted at its end (scripts/common.sh's on_exit), also when it
# fails; its logs are kept when it fails.
# Usage: scripts/share-check.sh [BUILD_DIR]   (default build/; run as root, or with sudo for apt-get)
# Settings for trying other cases (the defaults are what CI runs):
#   SHARE_CHECK_CHANGES (300), SHARE_CHECK_EVERY_MS (2500), SHARE_CHECK_AWAY (60 s),
#   SHARE_CHECK_MOUNTS ("smbnetfs sshfs"), SHARE_CHECK_SSHFS_OPTIONS, SHARE_CHECK_SMBNETFS_OPTIONS
#   (the FUSE mount options; see docs/network-share.md for what they change).
set -euo pipefail
export LC_ALL=C
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
packages=(samba smbnetfs sshfs fuse3 openssh-server openssh-client)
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
scratch=$(scratch_dir tovu-share)
served=$scratch/served
mkdir -p "$served" "$scratch/logs"
failed=1
on_exit 'if (( failed )); then echo "The logs are kept in $scratch/logs" >&2; else rm -rf "$scratch"; fi'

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

# stop PID: ends the process, a child of this shell, and waits for it.
stop() { kill "$1" 2>/dev/null && wait "$1" 2>/dev/null; return 0; }

# port_in_use PORT: something listens on TCP port PORT (seen in /proc/net/tcp, without connecting:
# sshd in debug mode would take a connection for its one).
port_in_use() { awk -v port="$(printf ':%04X' "$1")" '$4 == "0A" && substr($2, length($2) - 4) == port { found = 1 }
    END { exit !found }' /proc/net/tcp; }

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

# start_server NAME PORT COMMAND...: the server COMMAND in a process group of its own (setsid),
# whose id is the server's; its output goes to logs/NAME.out.
start_server() {
    local name=$1 port=$2
    shift 2
    setsid "$@" >>"$scratch/logs/$name.out" 2>&1 </dev/null &
    echo $! >"$scratch/server-$name.pid"
    wait_for 20 port_in_use "$port" ||
        { cat "$scratch/logs/$name.out" >&2; die "$name does not listen on 127.0.0.1:$port (its log above)"; }
}

# stop_server NAME: the server's process group, that is the server and every connection it holds
# (smbd's connection processes stay in its group; sshd in debug mode serves its one connection
# without a session of its own). Nothing when it is not running.
stop_server() {
    local group
    group=$(cat "$scratch/server-$1.pid" 2>/dev/null) || return 0
    kill -- "-$group" 2>/dev/null || return 0
    wait "$group" 2>/dev/null || true  # a child of this shell, or of the one that started it again
    wait_for 10 group_gone "$group" || { echo "the $1 server's processes did not end" >&2; return 1; }
}
group_gone() { ! kill -0 -- "-$1" 2>/dev/null; }

start_smbd() {
    start_server smbd "$smb_port" smbd --foreground --no-process-group --debug-stdout \
        --configfile="$scratch/samba/smb.conf"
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
    on_exit 'rmdir /run/sshd 2>/dev/null'
fi
/usr/sbin/sshd -t -f "$scratch/ssh/sshd_config" || die "sshd does not accept its settings ($scratch/ssh/sshd_config)"

# Debug mode: one connection (sshfs's), served by this process and its privilege-separated
# children in its group, and the server ends with it; started again after the share was away.
start_sshd() { start_server sshd "$ssh_port" /usr/sbin/sshd -d -f "$scratch/ssh/sshd_config"; }

say "Starting smbd on 127.0.0.1:$smb_port and sshd on 127.0.0.1:$ssh_port, serving $served"
on_exit 'stop_server smbd; stop_server sshd'
start_smbd
start_sshd

# --- The mounts ------------------------------------------------------------------------------------

# The served folder as each mount shows it.
declare -A share_path
mnt_smb=$scratch/mnt-smbnetfs
mnt_ssh=$scratch/mnt-sshfs
share_path[smbnetfs]=$mnt_smb/127.0.0.1:$smb_port/served
share_path[sshfs]=$mnt_ssh

# on_exit_unmount MOUNT PID: at exit, before the servers stop, MOUNT is unmounted and its FUSE
# program PID ended.
on_exit_unmount() { on_exit "fusermount -u '$1' 2>/dev/null || fusermount -u -z '$1' 2>/dev/null; stop $2"; }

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
    on_exit_unmount "$mnt_smb" $!
}

mount_sshfs() {
    mkdir -p "$mnt_ssh"
    sshfs -f -F "$scratch/ssh/ssh_config" "tovu-share:$served" "$mnt_ssh" \
        ${sshfs_options:+-o "$sshfs_options"} >"$scratch/logs/sshfs.out" 2>&1 </dev/null &
    on_exit_unmount "$mnt_ssh" $!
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
# four single-precision values, little-endian), made here by awk, apart from Tovu's own code. The
# values are eighths, quarters, sixteenths and 32nds: exact in decimal and in single precision.
make_readings() {
    awk -v n="$changes" -v first="$(( $(date +%s) - 400 * 60 ))" '
        function hex(value, bytes,   out, i) {  # little-endian, value >= 0
            for (i = 0; i < bytes; i++) { out = out sprintf("%02x", value % 256); value = int(value / 256) }
            return out
        }
        function single(v,   sign, e) {  # the bits of v in single precision
            if (v == 0) return 0
            sign = v < 0 ? 2147483648 : 0
            if (v < 0) v = -v
            for (e = 0; v >= 2; e++) v /= 2
            for (; v < 1; e--) v *= 2
            return sign + (e + 127) * 8388608 + (v - 1) * 8388608
        }
        BEGIN {
            CONVFMT = "%.10g"
            for (i = 0; i <= n; i++) {
                stamp = first + 60 * i
                m[1] = 12 + i % 64 / 8; m[2] = i % 40 / 4; m[3] = 101 + i % 16 / 16; m[4] = -2 - i % 32 / 32
                line = "4," stamp
                record = hex(4, 2) hex(stamp, 4)
                for (k = 1; k <= 4; k++) { line = line "," m[k]; record = record hex(single(m[k]), 4) }
                print i, stamp, line, record
            }
        }'
}

# poll_record FILE SECONDS: the reader on the server side. Reads the first bytes of FILE every
# $poll_ms ms for at most SECONDS and prints the time and what it saw whenever that changes: the
# record in hex, "short:N" for a file of fewer than 22 bytes, or "missing".
poll_record() {
    local end=$(( $(now_us) + $2 * 1000000 )) last= seen bytes pause
    # A pipe that nobody writes: reading it with a time limit sleeps without starting a process.
    exec {pause}<> <(:)
    while (( $(now_us) < end )); do
        seen=missing
        # One read() of the file's start, as a program reading the record does: od alone reads
        # 16 bytes and then 6, and a write between the two would look like a torn record.
        if bytes=$(set -o pipefail; dd if="$1" bs=64 count=1 status=none 2>/dev/null | od -An -v -tx1 -N22); then
            bytes=${bytes//[$' \n']/}
            (( ${#bytes} == 44 )) && seen=$bytes || seen=short:$(( ${#bytes} / 2 ))
        fi
        if [[ $seen != "$last" ]]; then
            printf '%s %s\n' "$EPOCHREALTIME" "$seen"
            last=$seen
        fi
        read -r -t "0.$(printf '%03d' "$poll_ms")" -u "$pause" _ || true
    done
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
    on_exit "stop $!"
    write_reading "$meas" 0
    write_tovu_bin "$run/work/Tovu.bin" "${share_path[$name]}/$name/meas" "${share_path[$name]}/$name/dat" "$idle_ms"
    (cd "$run/work" && tovu_driver) 2> >(stamp_lines >"$run/tovu.log") >/dev/null &
    on_exit "stop $!"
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
        status && !/is back|Stopped on request/ && ($1 < a || $1 > b + 15) { failures++; if (!first) first = $0 }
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
        exit_steps=()  # its own: its reader and its Tovu, ended when it ends
        run_mount "$m"
    ) >"$scratch/logs/run-$m.out" 2>&1 &
    runner[$m]=$!
    on_exit "stop $!"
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
