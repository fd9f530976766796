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
start_count_rounds=15  # start-up under callgrind: rounds of the four programs side by side
history_lines=500000   # the long history file's readings
idle_warm=6         # Run, the first tick and its pass are over by then
idle_window=30
idle_windows=12

started=$(date +%s)
install_missing >&2
build=$root/build-release
say "Building the Release programs in $build" >&2
configure_preset release >&2
build "$build" tovu tovu_headless tovu_bench process_pairs idle_watch tovu_running floor_widget model_window \
    strip_bench window_pass_bench >&2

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
# A history file of $history_lines readings, one a minute up to now (as a long run leaves it).
awk -v n="$history_lines" -v now="$(date +%s)" 'BEGIN {
    printf "Time,Count,Stamp,M0,M1,M2,M3\r\n"
    for (k = n; k >= 1; k--)
        printf "2026-01-01T00:00:00+00:00,4,%d,%.3f,%.3f,%.3f,%.3f\r\n", now - 60 * k, k % 97, -k % 13, 100 + k % 7, 0.5
}' >"$work/long-history.csv"

# Two virtual X servers: one for the idle programs, one for the start-up runs, whose windows would
# otherwise cover and uncover the idle ones.
start_x_server 800x600x24
x_idle=$DISPLAY
start_x_server 800x600x24
x_start=$DISPLAY
# The programs measured in the background stop before the servers they draw on.
on_exit '[[ -n $idle_pid ]] && kill "$idle_pid" 2>/dev/null; [[ -n $counting_pid ]] && kill "$counting_pid" 2>/dev/null'

# --- in the background while the pass and the tick are measured ----------------------------------

# Start-up instructions: whole processes under callgrind, the four programs of a round side by side
# (a count of instructions does not depend on what else runs): Tovu, Tovu with the long history file,
# the one-word floor and the empty floor.
count_startup() {  # NAME COMMAND...: writes its instructions from start to the first paint to $work/NAME.count
    local name=$1
    shift
    # Each in its own copy of the station: one Tovu a folder.
    [[ -d $work/$name.station ]] || cp -r "$work/tovu" "$work/$name.station"
    (cd "$work/$name.station" && QT_QPA_PLATFORM=offscreen TOVU_EXIT_AFTER_FIRST_PAINT=1 exec valgrind --tool=callgrind \
        --callgrind-out-file="$work/$name.cg" "$@") >/dev/null 2>"$work/$name.log" &&
        sed -n 's/^totals: *//p' "$work/$name.cg" >"$work/$name.count" ||
        { tail -5 "$work/$name.log" >&2; return 1; }
}
count_startups() {  # "<Tovu's> <with the long history> <one word's> <empty's>" a line, one line a round
    local r pids
    for ((r = 0; r < start_count_rounds; ++r)); do
        pids=()
        count_startup tovu_start "$build/tovu" & pids+=($!)
        count_startup history_start "$build/tovu" --history "$work/long-history.csv" & pids+=($!)
        count_startup word_start "$bench/floor_widget" & pids+=($!)
        count_startup empty_start "$bench/floor_widget" --empty & pids+=($!)
        for pid in "${pids[@]}"; do wait "$pid" || return 1; done
        echo "$(cat "$work/tovu_start.count") $(cat "$work/history_start.count") $(cat "$work/word_start.count")" \
            "$(cat "$work/empty_start.count")"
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
    printf '%s: %.3fx (spread %.3f-%.3f, %d pairs; median %s against %s %s)\n' "$label" "$median" "$low" "$high" "$n" \
        "$(printf '%.4g' "$ma")" "$(printf '%.4g' "$mb")" "$unit"
    last_ratio=$median
}
# goal FIGURE VALUE GOAL [FORMAT]: records a goal to print at the end. The value is judged as it was
# measured, not as FORMAT shows it (default three decimals): 1.254 does not meet a goal of 1.25.
goal() { goals+=("$1|$2|$3|${4:-%.3f}"); }

# --- the transfer pass and the watcher's tick ----------------------------------------------------

say "Measuring ($(($(date +%s) - started)) s so far)" >&2
echo "== The transfer pass against its floor (same files, same 22 bytes, same five texts), on a one-line and on a"
echo "   1 MiB Meas.txt; the window's tick against stat()"
"$bench/tovu_bench" --pairs "$time_pairs" "$time_runs" >"$work/time_pairs"
for side in pass pass_1mb tick; do grep "^$side " "$work/time_pairs" | cut -d' ' -f2- >"$work/${side}_time"; done
ratio_line "pass time (CPU time of the thread)" "$work/pass_time" 1 2 "us a pass" 1000
goal "pass time / floor" "$last_ratio" 1.25
ratio_line "pass time on a 1 MiB Meas.txt (CPU time of the thread)" "$work/pass_1mb_time" 1 2 "us a pass" 1000
goal "pass time on a 1 MiB Meas.txt / floor" "$last_ratio" 1.25
ratio_line "tick time (CPU time of the thread)" "$work/tick_time" 1 2 "us a tick" 1000
goal "tick time / stat()" "$last_ratio" 1.2

# Instructions: one callgrind run; each batch is dumped alone, in the order the program names them.
(cd "$work" && valgrind --tool=callgrind --collect-atstart=no --toggle-collect=tovu_bench_batch \
    --dump-after=tovu_bench_batch --callgrind-out-file="$work/batch.cg" \
    "$bench/tovu_bench" --callgrind "$count_pairs" "$count_runs" >"$work/batch_order" 2>"$work/callgrind.log") ||
    die "callgrind failed: $(tail -5 "$work/callgrind.log")"
batch_instructions() {  # NAME SIDE: the instructions of each of SIDE's batches in $work/NAME.cg.*, in the order
    local part=0 side  # $work/NAME_order names them, one a line
    while read -r side; do
        part=$((part + 1))
        if [[ $side == "$2" ]]; then sed -n 's/^totals: *//p' "$work/$1.cg.$part"; fi
    done <"$work/$1_order"
}
for side in pass floor tick stat; do batch_instructions batch "$side" >"$work/instr_$side"; done
paste -d' ' "$work/instr_pass" "$work/instr_floor" | awk -v r="$count_runs" '{ print $1 / r, $2 / r }' >"$work/pass_instr"
paste -d' ' "$work/instr_tick" "$work/instr_stat" | awk -v r="$count_runs" '{ print $1 / r, $2 / r }' >"$work/tick_instr"
ratio_line "pass instructions (callgrind, user space)" "$work/pass_instr" 1 2 "instructions a pass" 1
goal "pass instructions / floor" "$last_ratio" 1.2
ratio_line "tick instructions (callgrind, user space)" "$work/tick_instr" 1 2 "instructions a tick" 1

# System calls: strace of marked runs; each run's calls lie between two marks.
syscalls_per_run() {  # PROGRAM SIDE: the number of system calls of each run, one a line; their names in $work/calls_SIDE
    strace -o "$work/strace_$2" "$1" --marked "$2" 25 >/dev/null 2>&1
    awk '/"(tovu-bench|window-pass)-(run|end)"/ { if (on) print n; on = 1; n = 0; next } on { n++ }' "$work/strace_$2"
    sed -n '/"\(tovu-bench\|window-pass\)-run"/,/"\(tovu-bench\|window-pass\)-end"/p' "$work/strace_$2" |
        grep -vE '"(tovu-bench|window-pass)-' | sed 's/(.*//' |
        sort | uniq -c | awk '{ printf "%s %s\n", $2, $1 / 25 }' >"$work/calls_$2"
}
show_syscalls() {  # PROGRAM SIDE: prints the side's system calls a run and sets calls_SIDE to the most
    syscalls_per_run "$1" "$2" >"$work/syscalls_$2"
    read -r median low high n < <(stats "$work/syscalls_$2")
    printf '%s system calls: %s a run (%s-%s over %d runs: %s)\n' "$2" "$median" "$low" "$high" "$n" \
        "$(awk '{ printf "%s%s %s", sep, $1, $2; sep = ", " }' "$work/calls_$2")"
    declare -g "calls_$2=$high"
}
for side in pass floor pass_1mb floor_1mb tick stat; do show_syscalls "$bench/tovu_bench" "$side"; done
goal "pass system calls" "$calls_pass" 10 %d
goal "pass system calls on a 1 MiB Meas.txt" "$calls_pass_1mb" 10 %d
goal "tick system calls" "$calls_tick" 1 %d
waits=$(grep -cE '^(fsync|fdatasync|sync|syncfs|sync_file_range|nanosleep|clock_nanosleep|pause|poll|select)' \
    "$work/calls_pass" || true)
echo "pass syncs and sleeps: $waits kinds of call"
goal "pass syncs and sleeps" "$waits" 0 %d


# The whole pass, with the window's larger working set, and everything after are timed with nothing
# else of this command running.
say "Waiting for the count of start-up instructions before timing the window ($(($(date +%s) - started)) s so far)" >&2
wait "$counting_pid" || die "callgrind of a start-up failed: $(cat "$work/start_instr.log")"
counting_pid=

echo
echo "== The window's whole pass (the tick that notices a new reading, the settle pass, the controls, the trend strip,"
echo "   the status line and its log line, up to the repaint request; whole_history with the history file's line) against"
echo "   the bare pass on the same files"
"$bench/window_pass_bench" --pairs "$time_pairs" "$time_runs" >"$work/window_pairs"
for side in whole whole_history; do grep "^$side " "$work/window_pairs" | cut -d' ' -f2- >"$work/${side}_time"; done
ratio_line "whole pass time (CPU time of the thread)" "$work/whole_time" 1 2 "us a pass" 1000
goal "whole pass time / bare pass" "$last_ratio" 1.5
ratio_line "whole pass with history time (CPU time of the thread)" "$work/whole_history_time" 1 2 "us a pass" 1000
(cd "$work" && QT_QPA_PLATFORM=offscreen valgrind --tool=callgrind --collect-atstart=no \
    --toggle-collect=window_pass_bench_batch --dump-after=window_pass_bench_batch \
    --callgrind-out-file="$work/window.cg" "$bench/window_pass_bench" --callgrind "$count_pairs" "$count_runs" \
    >"$work/window_order" 2>"$work/window.log") || die "callgrind of the whole pass failed: $(tail -5 "$work/window.log")"
# Each bare batch belongs to the side named last before it (whole, then whole_history); the n-th bare
# batch of a side is paired with the n-th batch of the side.
for ((part = 1; part <= $(wc -l <"$work/window_order"); ++part)); do
    sed -n 's/^totals: *//p' "$work/window.cg.$part"
done | paste -d' ' "$work/window_order" - | awk -v r="$count_runs" '
    $1 == "whole" || $1 == "whole_history" { side = $1; w[side, ++nw[side]] = $2 / r }
    $1 == "bare" { b[side, ++nb[side]] = $2 / r }
    END { for (s in nw) for (k = 1; k <= nw[s]; ++k) print s, w[s, k], b[s, k] }' >"$work/window_instr_raw"
for side in whole whole_history; do grep "^$side " "$work/window_instr_raw" | cut -d' ' -f2- >"$work/${side}_instr"; done
ratio_line "whole pass instructions (callgrind, user space)" "$work/whole_instr" 1 2 "instructions a pass" 1
goal "whole pass instructions / bare pass" "$last_ratio" 1.5
ratio_line "whole pass with history instructions (callgrind, user space)" "$work/whole_history_instr" 1 2 \
    "instructions a pass" 1
window_syscalls() {  # SIDE: as show_syscalls, for window_pass_bench, whose runs end at "window-pass-bench-idle"
    strace -o "$work/strace_$1" env QT_QPA_PLATFORM=offscreen "$bench/window_pass_bench" --marked "$1" 25 >/dev/null 2>&1
    awk '/"window-pass-bench-run"/ { on = 1; n = 0; next } /"window-pass-bench-idle"/ { if (on) print n; on = 0; next }
        on { n++ }' "$work/strace_$1" >"$work/syscalls_$1"
    awk '/"window-pass-bench-run"/ { on = 1; next } /"window-pass-bench-idle"/ { on = 0; next } on { sub(/\(.*/, ""); print }' \
        "$work/strace_$1" | sort | uniq -c | awk '{ printf "%s %s\n", $2, $1 / 25 }' >"$work/calls_$1"
    read -r median low high n < <(stats "$work/syscalls_$1")
    printf '%s system calls: %s a run (%s-%s over %d runs: %s)\n' "$1" "$median" "$low" "$high" "$n" \
        "$(awk '{ printf "%s%s %s", sep, $1, $2; sep = ", " }' "$work/calls_$1")"
    declare -g "calls_$1=$high"
}
for side in whole whole_history; do window_syscalls "$side"; done
goal "whole pass system calls" "$calls_whole" 11 %d
goal "whole pass with history system calls" "$calls_whole_history" 14 %d
appends=$((calls_whole_history - calls_whole))
echo "the history file's line: $appends system calls (the whole pass with history less the one without)"
goal "history append system calls" "$appends" 3 %d
# Memory: RSS after 2,000 and after 20,000 whole passes with the history file, the window repainted
# after each.
rss_after() { QT_QPA_PLATFORM=offscreen "$bench/window_pass_bench" --memory "$1" | awk '$1 == "rss" { print $3 }'; }
rss_2k=$(rss_after 2000)
rss_20k=$(rss_after 20000)
growth=$(awk -v a="$rss_20k" -v b="$rss_2k" 'BEGIN { printf "%.3f", (a - b) / 1024 }')
echo "memory after whole passes with history and repaint: $rss_2k KiB after 2,000, $rss_20k KiB after 20,000 (a growth of $growth MiB)"
goal "memory growth from 2,000 to 20,000 whole passes (MiB)" "$growth" 0.5

echo
echo "== The trend strip's refresh after a reading, on a full strip (240 readings shown) against one showing 8"
(cd "$work" && QT_QPA_PLATFORM=offscreen valgrind --tool=callgrind --collect-atstart=no \
    --toggle-collect=strip_bench_batch --dump-after=strip_bench_batch --callgrind-out-file="$work/strip.cg" \
    "$bench/strip_bench" --callgrind "$count_pairs" "$count_runs" >"$work/strip_order" 2>"$work/strip.log") ||
    die "callgrind of the strip failed: $(tail -5 "$work/strip.log")"
paste -d' ' <(batch_instructions strip shown_240) <(batch_instructions strip shown_8) |
    awk -v r="$count_runs" '{ print $1 / r, $2 / r }' >"$work/strip_instr"
ratio_line "strip refresh instructions (callgrind), 240 readings shown against 8" "$work/strip_instr" 1 2 \
    "instructions a reading" 1
goal "strip refresh instructions, 240 shown / 8 shown" "$last_ratio" 1.1

# --- start-up to the first painted window --------------------------------------------------------

echo
echo "== Start-up of build-release/tovu to its first painted window (offscreen and on X), against two floors of the"
echo "   window's size with the same two timers: one painting one word (the least a window showing text can do) and"
echo "   one painting nothing (the least any window can do; no goal: it leaves out the fonts every text needs)"
ratio_line "start-up offscreen, instructions (callgrind), against one word" "$work/start_instr" 1 3 "M instructions" 1e6
goal "start-up offscreen instructions / one word" "$last_ratio" 1.2
ratio_line "start-up offscreen, instructions (callgrind), against nothing painted" "$work/start_instr" 1 4 "M instructions" 1e6
cd "$work/tovu"
startup_pairs() {  # PLATFORM FLOOR-OPTION...: pairs of whole runs, Tovu first in the even ones
    local platform=$1
    shift
    QT_QPA_PLATFORM=$platform DISPLAY=$x_start TOVU_EXIT_AFTER_FIRST_PAINT=1 \
        "$bench/process_pairs" "$start_pairs" -- "$build/tovu" -- "$bench/floor_widget" "$@"
}
for where in offscreen xcb; do
    shown=$([[ $where == xcb ]] && echo "on X" || echo offscreen)
    for floor in "one word|" "nothing painted|--empty"; do
        IFS='|' read -r floor_name option <<<"$floor"
        startup_pairs "$where" $option >"$work/start_pairs"
        ratio_line "start-up $shown, wall time, against $floor_name" "$work/start_pairs" 1 2 ms 1e6
        [[ $floor_name == "one word" ]] && goal "start-up $shown wall / one word" "$last_ratio" 1.15
        ratio_line "start-up $shown, CPU time, against $floor_name" "$work/start_pairs" 3 4 "ms (user + system)" 1e6
        [[ $floor_name == "one word" ]] && goal "start-up $shown CPU / one word" "$last_ratio" 1.15
        ratio_line "start-up $shown, peak RSS, against $floor_name" "$work/start_pairs" 5 6 MiB 1024
        [[ $floor_name == "one word" ]] && goal "start-up $shown peak RSS / one word" "$last_ratio" 1.10
    done
done

echo
echo "== Start-up with a history file of $history_lines readings ($(($(stat -c %s "$work/long-history.csv") / 1048576)) MiB) against start-up without one"
ratio_line "start-up offscreen with the long history, instructions (callgrind)" "$work/start_instr" 2 1 "M instructions" 1e6
goal "start-up with a long history, instructions / without" "$last_ratio" 1.05
QT_QPA_PLATFORM=offscreen TOVU_EXIT_AFTER_FIRST_PAINT=1 "$bench/process_pairs" "$start_pairs" \
    -- "$build/tovu" --history "$work/long-history.csv" -- "$build/tovu" >"$work/history_pairs"
ratio_line "start-up offscreen with the long history, wall time" "$work/history_pairs" 1 2 ms 1e6
ratio_line "start-up offscreen with the long history, peak RSS" "$work/history_pairs" 5 6 MiB 1024
goal "start-up with a long history, peak RSS / without" "$last_ratio" 1.02

# --- tovu-headless ------------------------------------------------------------------------------

echo
echo "== tovu-headless: start-up with one pass (--once) against a C program that only stats a file; idle wake-ups"
# Its own copy of the station, as every program here has.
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
goal "tovu-headless idle wake-ups a tick" "$wakeups" 1 %.2f
cd "$work/tovu"

# --- idle, alone --------------------------------------------------------------------------------

echo
echo "== Idle while running with an unchanged Meas.txt, measured alone after the figures above, side by side:"
echo "   $idle_windows windows of ${idle_window} s after ${idle_warm} s"
say "Measuring idle alone for $((idle_warm + idle_window * idle_windows)) s ($(($(date +%s) - started)) s so far)" >&2
# Tovu running and its floor (the one-word widget, its timers running) on the offscreen platform, Tovu
# running and the full-window model on X. Each pair is measured at the same moments.
cp -r "$work/tovu" "$work/idle-x"
(exec "$bench/idle_watch" "$work" "$idle_warm" "$idle_window" "$idle_windows" \
    -- sh -c 'cd "$1" && shift && exec "$@"' - "$work/tovu" env QT_QPA_PLATFORM=offscreen "$bench/tovu_running" \
    -- env QT_QPA_PLATFORM=offscreen "$bench/floor_widget" --running \
    -- sh -c 'cd "$1" && shift && exec "$@"' - "$work/idle-x" env QT_QPA_PLATFORM=xcb DISPLAY="$x_idle" "$bench/tovu_running" \
    -- env QT_QPA_PLATFORM=xcb DISPLAY="$x_idle" "$bench/model_window") >"$work/idle" 2>"$work/idle.log" &
idle_pid=$!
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
for what in "offscreen|0|1|one-word floor" "on X|2|3|model"; do
    IFS='|' read -r where a b floor <<<"$what"
    for column in 4 5; do
        name=$([[ $column == 4 ]] && echo wake-ups || echo repaints)
        per_second "$a" "$column" >"$work/tovu_rate"
        per_second "$b" "$column" >"$work/floor_rate"
        read -r mt lt ht _ < <(stats "$work/tovu_rate")
        read -r mf lf hf _ < <(stats "$work/floor_rate")
        printf 'idle %s, %s: %.3f/s, median of %d windows (spread %.3f-%.3f; the %s %.3f/s, %.3f-%.3f)\n' \
            "$where" "$name" "$mt" "$idle_windows" "$lt" "$ht" "$floor" "$mf" "$lf" "$hf"
        declare "idle_${a}_${column}=$mt"
    done
done
ratio_line "idle offscreen, CPU time, against the one-word floor" "$work/idle_offscreen" 1 2 "ms a window" 1e6
goal "idle offscreen CPU / one-word floor" "$last_ratio" 2.5
goal "idle offscreen wake-ups a second" "$idle_0_4" 2
goal "idle offscreen repaints a second" "$idle_0_5" 1
ratio_line "idle on X, CPU time, against the model" "$work/idle_x" 1 2 "ms a window" 1e6
goal "idle on X CPU / model" "$last_ratio" 1.1
ratio_line "idle on X, wake-ups, against the model" "$work/idle_x" 3 4 "a window" 1
goal "idle on X wake-ups a second" "$idle_2_4" 4.2

# --- the goals -----------------------------------------------------------------------------------

echo
echo "== Goals (Release build; $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) at the end)"
met=0
for entry in "${goals[@]}"; do
    IFS='|' read -r figure value limit format <<<"$entry"
    # The value as measured is judged; the one shown may be rounded.
    if awk -v v="$value" -v g="$limit" 'BEGIN { exit !(v + 0 <= g + 0) }'; then
        verdict=met
        met=$((met + 1))
    else
        verdict="NOT MET"
    fi
    printf '%s: %s (goal <= %s) %s\n' "$figure" "$(printf "$format" "$value")" "$limit" "$verdict"
done
echo "$met of ${#goals[@]} goals met ($(($(date +%s) - started)) s)"
