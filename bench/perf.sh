#!/usr/bin/env bash
# Every performance figure of Tovu in one run: builds the Release programs (build-release), measures
# each figure as the median ratio of interleaved or side-by-side pairs against its floor, with the
# spread (lowest and highest pair ratio), then prints a line per goal and how many goals are met.
# What each side and floor does, and how each figure is taken: bench/README.md.
# Installs what is missing with apt-get (as scripts/test.sh does). Usage: bash bench/perf.sh
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
packages=(cmake g++ make qt6-base-dev qt6-qpa-plugins fonts-dejavu-core libbenchmark-dev valgrind strace xvfb)
source "$root/scripts/common.sh"

# How many pairs each figure is taken from, and the idle windows (seconds).
time_pairs=31       # pass and tick: pairs of batches of $time_runs runs, in thread CPU time
time_runs=300
count_pairs=15      # pass and tick under callgrind: pairs of batches of $count_runs runs
count_runs=20
start_pairs=21      # start-up to the first paint, whole processes
start_count_pairs=15  # start-up under callgrind
idle_warm=6         # Run, the first tick and its pass are over by then
idle_window=4
idle_windows=15

started=$(date +%s)
install_missing >&2
build=$root/build-release
say "Building the Release programs in $build" >&2
configure_preset release >&2
build "$build" tovu tovu_headless tovu_bench process_pairs idle_watch tovu_running floor_widget model_window >&2

bench=$build/bench
work=$(scratch_dir tovu-perf)
remove_at_exit "$work"
idle_pid=
counting_pid=
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"

# Tovu's directory: a Tovu.bin naming meas/ and dat/ (Idle 1500, Sampling 120) and an unchanged
# Meas.txt with a four-value reading.
mkdir -p "$work/tovu/meas" "$work/tovu/dat"
write_tovu_bin "$work/tovu/Tovu.bin" "$work/tovu/meas" "$work/tovu/dat" 1500
printf '4,1234567890,12.5,0.75,101.25,-2.5\r\n' >"$work/tovu/meas/Meas.txt"

# Two virtual X servers: one for the idle programs, one for the start-up runs, whose windows would
# otherwise cover and uncover the idle ones.
start_x_server 800x600x24
x_idle=$DISPLAY
start_x_server 800x600x24
x_start=$DISPLAY
# The programs measured in the background stop before the servers they draw on.
on_exit '[[ -n $idle_pid ]] && kill "$idle_pid" 2>/dev/null; [[ -n $counting_pid ]] && kill "$counting_pid" 2>/dev/null'

# --- in the background while the pass and the tick are measured ---------------------------------

# Tovu running and its floor on the offscreen platform, Tovu running and the full-window model on X.
# The idle programs are measured against each other at the same moments, so the work going on
# meanwhile weighs on both sides of a pair alike.
(cd "$work/tovu" && exec "$bench/idle_watch" "$work" "$idle_warm" "$idle_window" "$idle_windows" \
    -- env QT_QPA_PLATFORM=offscreen "$bench/tovu_running" \
    -- env QT_QPA_PLATFORM=offscreen "$bench/floor_widget" --running \
    -- env QT_QPA_PLATFORM=xcb DISPLAY="$x_idle" "$bench/tovu_running" \
    -- env QT_QPA_PLATFORM=xcb DISPLAY="$x_idle" "$bench/model_window") >"$work/idle" 2>"$work/idle.log" &
idle_pid=$!

# Start-up instructions, in the background too: whole processes under callgrind, the two of a pair
# side by side (a count of instructions does not depend on what else runs).
count_startup() {  # PROGRAM NAME: writes its instructions from start to the first paint to $work/NAME.count
    (cd "$work/tovu" && QT_QPA_PLATFORM=offscreen TOVU_EXIT_AFTER_FIRST_PAINT=1 exec valgrind --tool=callgrind \
        --callgrind-out-file="$work/$2.cg" "$1") >/dev/null 2>"$work/$2.log" &&
        sed -n 's/^totals: *//p' "$work/$2.cg" >"$work/$2.count"
}
count_startups() {  # "<Tovu's> <the floor's>" a line, one line a pair
    local p tovu_counting
    for ((p = 0; p < start_count_pairs; ++p)); do
        count_startup "$build/tovu" tovu_start &
        tovu_counting=$!
        count_startup "$bench/floor_widget" floor_start || { tail -5 "$work/floor_start.log" >&2; return 1; }
        wait "$tovu_counting" || { tail -5 "$work/tovu_start.log" >&2; return 1; }
        echo "$(cat "$work/tovu_start.count") $(cat "$work/floor_start.count")"
    done
}
count_startups >"$work/start_instr" 2>"$work/start_instr.log" &
counting_pid=$!

# --- the statistics ------------------------------------------------------------------------------

goals=()  # "<figure>|<value>|<goal>|<printf format of the value>" in order
# stats FILE: FILE holds one value a line; prints "<median> <lowest> <highest> <count>".
stats() {
    sort -g "$1" | awk '{ v[NR] = $1 } END {
        if (NR == 0) { print "nan nan nan 0"; exit }
        m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
        printf "%.6g %.6g %.6g %d\n", m, v[1], v[NR], NR }'
}
# ratio_line LABEL FILE A_COL B_COL UNIT SCALE: the ratio of columns A and B of each pair, and the
# median of each side (scaled, in UNIT).
ratio_line() {
    local label=$1 file=$2 a=$3 b=$4 unit=$5 scale=$6
    awk -v a="$a" -v b="$b" '{ print $a / $b }' "$file" >"$work/ratios"
    awk -v a="$a" -v s="$scale" '{ print $a / s }' "$file" >"$work/side_a"
    awk -v b="$b" -v s="$scale" '{ print $b / s }' "$file" >"$work/side_b"
    read -r median low high n < <(stats "$work/ratios")
    read -r ma _ < <(stats "$work/side_a")
    read -r mb _ < <(stats "$work/side_b")
    printf '%s: %.2fx (spread %.2f-%.2f, %d pairs; median %s against %s %s)\n' "$label" "$median" "$low" "$high" "$n" \
        "$(printf '%.4g' "$ma")" "$(printf '%.4g' "$mb")" "$unit"
    last_ratio=$median
}
# goal FIGURE VALUE GOAL [FORMAT]: records a goal to print at the end; the value is shown and judged
# as FORMAT shows it (default two decimals).
goal() { goals+=("$1|$2|$3|${4:-%.2f}"); }

# --- the transfer pass and the watcher's tick ----------------------------------------------------

say "Measuring ($(($(date +%s) - started)) s so far)" >&2
echo "== The transfer pass against its floor (same files, same 22 bytes, same five texts); the window's tick against stat()"
"$bench/tovu_bench" --pairs "$time_pairs" "$time_runs" >"$work/time_pairs"
grep '^pass ' "$work/time_pairs" | cut -d' ' -f2- >"$work/pass_time"
grep '^tick ' "$work/time_pairs" | cut -d' ' -f2- >"$work/tick_time"
ratio_line "pass time (CPU time of the thread)" "$work/pass_time" 1 2 "us a pass" 1000
goal "pass time / floor" "$last_ratio" 1.25
ratio_line "tick time (CPU time of the thread)" "$work/tick_time" 1 2 "us a tick" 1000
goal "tick time / stat()" "$last_ratio" 1.2

# Instructions: one callgrind run; each batch is dumped alone, in the order the program names them.
(cd "$work" && valgrind --tool=callgrind --collect-atstart=no --toggle-collect=tovu_bench_batch \
    --dump-after=tovu_bench_batch --callgrind-out-file="$work/batch.cg" \
    "$bench/tovu_bench" --callgrind "$count_pairs" "$count_runs" >"$work/batch_order" 2>"$work/callgrind.log") ||
    die "callgrind failed: $(tail -5 "$work/callgrind.log")"
batch_instructions() {  # SIDE: the instructions of each of its batches, in order, one a line
    local part=0 side
    while read -r side; do
        part=$((part + 1))
        if [[ $side == "$1" ]]; then sed -n 's/^totals: *//p' "$work/batch.cg.$part"; fi
    done <"$work/batch_order"
}
for side in pass floor tick stat; do batch_instructions "$side" >"$work/instr_$side"; done
paste -d' ' "$work/instr_pass" "$work/instr_floor" | awk -v r="$count_runs" '{ print $1 / r, $2 / r }' >"$work/pass_instr"
paste -d' ' "$work/instr_tick" "$work/instr_stat" | awk -v r="$count_runs" '{ print $1 / r, $2 / r }' >"$work/tick_instr"
ratio_line "pass instructions (callgrind, user space)" "$work/pass_instr" 1 2 "instructions a pass" 1
goal "pass instructions / floor" "$last_ratio" 2.0
ratio_line "tick instructions (callgrind, user space)" "$work/tick_instr" 1 2 "instructions a tick" 1

# System calls: strace of marked runs; each run's calls lie between two marks.
syscalls_per_run() {  # SIDE: the number of system calls of each run, one a line; their names in $work/calls_SIDE
    strace -o "$work/strace_$1" "$bench/tovu_bench" --marked "$1" 25 >/dev/null 2>&1
    awk '/"tovu-bench-(run|end)"/ { if (on) print n; on = 1; n = 0; next } on { n++ }' "$work/strace_$1"
    sed -n '/"tovu-bench-run"/,/"tovu-bench-end"/p' "$work/strace_$1" | grep -v '"tovu-bench-' | sed 's/(.*//' |
        sort | uniq -c | awk '{ printf "%s %s\n", $2, $1 / 25 }' >"$work/calls_$1"
}
for side in pass floor tick stat; do
    syscalls_per_run "$side" >"$work/syscalls_$side"
    read -r median low high n < <(stats "$work/syscalls_$side")
    printf '%s system calls: %s a run (%s-%s over %d runs: %s)\n' "$side" "$median" "$low" "$high" "$n" \
        "$(awk '{ printf "%s%s %s", sep, $1, $2; sep = ", " }' "$work/calls_$side")"
    declare "calls_$side=$high"
done
goal "pass system calls" "$calls_pass" 10 %d
goal "tick system calls" "$calls_tick" 1 %d
waits=$(grep -cE '^(fsync|fdatasync|sync|syncfs|sync_file_range|nanosleep|clock_nanosleep|pause|poll|select)' \
    "$work/calls_pass" || true)
echo "pass syncs and sleeps: $waits kinds of call"
goal "pass syncs and sleeps" "$waits" 0 %d

# --- start-up to the first painted window --------------------------------------------------------

echo
echo "== Start-up of build/tovu to its first painted window, against an empty QWidget with the same two timers"
say "Waiting for the count of start-up instructions before timing start-up ($(($(date +%s) - started)) s so far)" >&2
wait "$counting_pid" || die "callgrind of a start-up failed: $(cat "$work/start_instr.log")"
counting_pid=
ratio_line "start-up offscreen, instructions (callgrind)" "$work/start_instr" 1 2 "M instructions" 1e6
goal "start-up offscreen instructions / floor" "$last_ratio" 1.5
cd "$work/tovu"
startup_pairs() {  # PLATFORM: pairs of whole runs, Tovu first in the even ones
    QT_QPA_PLATFORM=$1 DISPLAY=$x_start TOVU_EXIT_AFTER_FIRST_PAINT=1 \
        "$bench/process_pairs" "$start_pairs" -- "$build/tovu" -- "$bench/floor_widget"
}
startup_pairs offscreen >"$work/start_offscreen"
ratio_line "start-up offscreen, wall time" "$work/start_offscreen" 1 2 ms 1e6
goal "start-up offscreen wall / floor" "$last_ratio" 1.2
ratio_line "start-up offscreen, CPU time" "$work/start_offscreen" 3 4 "ms (user + system)" 1e6
goal "start-up offscreen CPU / floor" "$last_ratio" 1.2
ratio_line "start-up offscreen, peak RSS" "$work/start_offscreen" 5 6 MiB 1024
goal "start-up offscreen peak RSS / floor" "$last_ratio" 1.15
startup_pairs xcb >"$work/start_x"
ratio_line "start-up on X, wall time" "$work/start_x" 1 2 ms 1e6
ratio_line "start-up on X, CPU time" "$work/start_x" 3 4 "ms (user + system)" 1e6
ratio_line "start-up on X, peak RSS" "$work/start_x" 5 6 MiB 1024
goal "start-up on X peak RSS / floor" "$last_ratio" 1.15

echo
echo "== Idle while running with an unchanged Meas.txt, side by side: $idle_windows windows of ${idle_window} s after ${idle_warm} s"
say "Waiting for the idle measurement ($(($(date +%s) - started)) s so far)" >&2
wait "$idle_pid" || die "the idle measurement failed: $(cat "$work/idle.log")"
idle_pid=
# Per window: "<window> <program> <CPU ns> <wake-ups> <repaints> <seconds>"; programs 0 Tovu offscreen,
# 1 its floor, 2 Tovu on X, 3 the model.
idle_pairs() {  # A B: "<CPU A> <CPU B> <wake-ups A> <wake-ups B>" per window
    awk -v a="$1" -v b="$2" '$2 == a { ca[$1] = $3; wa[$1] = $4 } $2 == b { cb[$1] = $3; wb[$1] = $4 }
        END { for (k = 0; k in ca; ++k) print ca[k], cb[k], wa[k], wb[k] }' "$work/idle"
}
per_second() {  # PROGRAM COLUMN: the value of each window per second
    awk -v p="$1" -v c="$2" '$2 == p { print $c / $6 }' "$work/idle"
}
idle_pairs 0 1 >"$work/idle_offscreen"
idle_pairs 2 3 >"$work/idle_x"
for what in "offscreen|0|1|floor" "on X|2|3|model"; do
    IFS='|' read -r where a b floor <<<"$what"
    for column in 4 5; do
        name=$([[ $column == 4 ]] && echo wake-ups || echo repaints)
        per_second "$a" "$column" >"$work/tovu_rate"
        per_second "$b" "$column" >"$work/floor_rate"
        read -r mt lt ht _ < <(stats "$work/tovu_rate")
        read -r mf lf hf _ < <(stats "$work/floor_rate")
        printf 'idle %s, %s: %.2f/s, median of %d windows (spread %.2f-%.2f; the %s %.2f/s, %.2f-%.2f)\n' \
            "$where" "$name" "$mt" "$idle_windows" "$lt" "$ht" "$floor" "$mf" "$lf" "$hf"
        declare "idle_${a}_${column}=$mt"
    done
done
ratio_line "idle offscreen, CPU time" "$work/idle_offscreen" 1 2 "ms a window" 1e6
goal "idle offscreen CPU / floor" "$last_ratio" 2.5
goal "idle offscreen wake-ups a second" "$idle_0_4" 2
goal "idle offscreen repaints a second" "$idle_0_5" 1
ratio_line "idle on X, CPU time" "$work/idle_x" 1 2 "ms a window" 1e6
goal "idle on X CPU / model" "$last_ratio" 1.2
ratio_line "idle on X, wake-ups" "$work/idle_x" 3 4 "a window" 1
goal "idle on X wake-ups / model" "$last_ratio" 1.2

# --- tovu-headless ------------------------------------------------------------------------------

echo
echo "== tovu-headless: start-up with one pass (--once) against a C program that only stats a file; idle wake-ups"
# Its own copy of the station: the idle run below holds the first one's lock.
cp -r "$work/tovu" "$work/headless"
cc -O2 -o "$work/stat_floor" "$root/bench/stat_floor.c" || die "cc could not build bench/stat_floor.c"
cd "$work/headless"
"$bench/process_pairs" "$start_pairs" -- "$build/tovu-headless" --once -- "$work/stat_floor" meas/Meas.txt \
    >"$work/headless_start"
ratio_line "tovu-headless --once, wall time" "$work/headless_start" 1 2 ms 1e6
goal "tovu-headless start-up wall / stat floor" "$last_ratio" 1.5
ratio_line "tovu-headless --once, CPU time" "$work/headless_start" 3 4 "ms (user + system)" 1e6
ratio_line "tovu-headless --once, peak RSS" "$work/headless_start" 5 6 MiB 1024
goal "tovu-headless peak RSS / stat floor" "$last_ratio" 1.5
# Idle: watching the unchanged Meas.txt; after Run's pass, the first tick's and its settle wait (Idle
# 1500 ms) are over, its voluntary context switches (each one a sleep that ended) over 20 s, 10 ticks.
"$build/tovu-headless" 2>"$work/headless_idle.log" &
headless_pid=$!
sleep 6
before=$(awk '/^voluntary_ctxt_switches/ { print $2 }' "/proc/$headless_pid/status")
sleep 20
after=$(awk '/^voluntary_ctxt_switches/ { print $2 }' "/proc/$headless_pid/status")
kill "$headless_pid"
wait "$headless_pid" || true
wakeups=$(awk -v a="$after" -v b="$before" 'BEGIN { printf "%.2f", (a - b) / 10 }')
echo "tovu-headless idle: $wakeups wake-ups a tick ($((after - before)) in 20 s, ticks every 2 s)"
goal "tovu-headless idle wake-ups a tick" "$wakeups" 1
cd "$work/tovu"

# --- the goals -----------------------------------------------------------------------------------

echo
echo "== Goals (Release build; $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) at the end)"
met=0
for entry in "${goals[@]}"; do
    IFS='|' read -r figure value limit format <<<"$entry"
    shown=$(printf "$format" "$value")
    if awk -v v="$shown" -v g="$limit" 'BEGIN { exit !(v + 0 <= g + 0) }'; then
        verdict=met
        met=$((met + 1))
    else
        verdict="NOT MET"
    fi
    printf '%s: %s (goal <= %s) %s\n' "$figure" "$shown" "$limit" "$verdict"
done
echo "$met of ${#goals[@]} goals met ($(($(date +%s) - started)) s)"
