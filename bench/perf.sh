#!/usr/bin/env bash
# Tovu's performance goals in one run: what a user feels (the delay from a new reading to Meas.dat,
# the memory tovu-headless holds, the window's start-up and idle on X, growth over a long run), and
# two guards (the pass and the tick against their floors). Builds the Release programs
# (build-release), measures each figure against its floor (the median of interleaved or side-by-side
# pairs, with the spread), then prints one line per goal, met or not. A few figures are printed with
# no goal. What each side and floor does: bench/README.md.
# Installs what is missing with apt-get (as scripts/test.sh does). Usage: bash bench/perf.sh
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
packages=(cmake g++ make pkg-config qt6-base-dev qt6-qpa-plugins fonts-dejavu-core libbenchmark-dev libxcb-damage0-dev
          valgrind xvfb python3)
source "$root/scripts/common.sh"

time_pairs=31          # pass and tick: pairs of batches of $time_runs runs, in thread CPU time
time_runs=300
count_pairs=15         # the pass under callgrind: pairs of batches of $count_runs runs
count_runs=20
start_pairs=21         # start-up to the first drawing on X, whole processes
start_count_rounds=9   # start-up under callgrind: rounds of the two programs side by side
history_lines=500000   # the long history file's readings
readings=50            # the delay from Meas.txt to Meas.dat, readings per watcher (Idle 100 ms)
idle_warm=6            # Run, the first tick and its pass are over by then
idle_window=30
idle_windows=10

started=$(date +%s)
install_missing >&2
build=$root/build-release
say "Building the Release programs in $build" >&2
configure_preset release >&2
build "$build" tovu tovu_headless tovu_bench process_pairs idle_watch floor_widget model_window window_pass_bench \
    latency_drive >&2
[[ -x $build/bench/process_pairs ]] || die "process_pairs was not built: is libxcb-damage0-dev installed?"

bench=$build/bench
work=$(scratch_dir tovu-perf)
remove_at_exit "$work"
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"

# station NAME IDLE: a folder with a Tovu.bin naming its meas/ and dat/ and an unchanged Meas.txt
# with a four-value reading, modified three hours ago (later readings are a minute apart from it).
station() {
    mkdir -p "$work/$1/meas" "$work/$1/dat"
    write_tovu_bin "$work/$1/Tovu.bin" "$work/$1/meas" "$work/$1/dat" "$2"
    printf '4,1234567890,12.5,0.75,101.25,-2.5\r\n' >"$work/$1/meas/Meas.txt"
    touch -d '3 hours ago' "$work/$1/meas/Meas.txt"
}
# A history file of $history_lines readings, one a minute up to now (as a long run leaves it).
awk -v n="$history_lines" -v now="$(date +%s)" 'BEGIN {
    printf "Time,Count,Stamp,M0,M1,M2,M3\r\n"
    for (k = n; k >= 1; k--)
        printf "2026-01-01T00:00:00+00:00,4,%d,%.3f,%.3f,%.3f,%.3f\r\n", now - 60 * k, k % 97, -k % 13, 100 + k % 7, 0.5
}' >"$work/long-history.csv"

# Two virtual X servers: one for the idle programs, one for the start-up runs, whose windows would
# otherwise be seen by the start-up watch.
start_x_server 800x600x24
x_idle=$DISPLAY
start_x_server 800x600x24
x_start=$DISPLAY
background=()  # programs to end before the X servers they draw on (the last clean-up added runs first)
on_exit 'for pid in "${background[@]}"; do kill "$pid" 2>/dev/null; done'

# --- the statistics ------------------------------------------------------------------------------

goals=()  # "<figure>|<value>|<goal>|<printf format of the value>|<note>" in order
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
# goal FIGURE VALUE GOAL [FORMAT [NOTE]]: records a goal to print at the end. The value is judged as
# it was measured, not as FORMAT shows it (default three decimals): 1.254 does not meet 1.25.
goal() { goals+=("$1|$2|$3|${4:-%.3f}|${5:-}"); }

# --- in the background while the pass and the tick are timed -------------------------------------

# Start-up instructions on the offscreen platform, from the start to the end of the window's first
# paint (callgrind dumps its count when QWidgetRepaintManager::paintAndFlush first returns; the
# program is then ended): Tovu and Tovu with the long history file, side by side.
count_startup() {  # NAME COMMAND...: writes the instructions to $work/NAME.count
    local name=$1 pid
    shift
    [[ -d $work/$name ]] || station "$name" 1500  # one Tovu a folder
    (cd "$work/$name" && QT_QPA_PLATFORM=offscreen exec valgrind --tool=callgrind \
        --dump-after='QWidgetRepaintManager::paintAndFlush*' --callgrind-out-file="$work/$name.cg" "$@") \
        >/dev/null 2>"$work/$name.log" &
    pid=$!
    for _ in $(seq 1200); do
        grep -qs '^totals:' "$work/$name.cg.1" && break
        sleep 0.1
    done
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    sed -n 's/^totals: *//p' "$work/$name.cg.1" >"$work/$name.count"
    rm -f "$work/$name".cg*
    [[ -s $work/$name.count ]] || { tail -5 "$work/$name.log" >&2; return 1; }
}
count_startups() {  # "<Tovu's> <with the long history>" a line, one line a round
    local r pids pid
    for ((r = 0; r < start_count_rounds; ++r)); do
        pids=()
        count_startup tovu_start "$build/tovu" & pids+=($!)
        count_startup history_start "$build/tovu" --history "$work/long-history.csv" & pids+=($!)
        for pid in "${pids[@]}"; do wait "$pid" || return 1; done
        echo "$(cat "$work/tovu_start.count") $(cat "$work/history_start.count")"
    done
}
count_startups >"$work/start_instr" 2>"$work/start_instr.log" &
counting_pid=$!
background+=("$counting_pid")

# --- the transfer pass and the watcher's tick ----------------------------------------------------

say "Measuring ($(($(date +%s) - started)) s so far)" >&2
station tovu 1500
cd "$work/tovu"
echo "== Guards: the transfer pass against its floor (same files, same 22 bytes, same five texts) and the"
echo "   watcher's tick against stat(); the pass on a 1 MiB Meas.txt and the pass's instructions: figures, no goal"
"$bench/tovu_bench" --pairs "$time_pairs" "$time_runs" >"$work/time_pairs"
for side in pass pass_1mb tick; do grep "^$side " "$work/time_pairs" | cut -d' ' -f2- >"$work/${side}_time"; done
ratio_line "pass time (CPU time of the thread)" "$work/pass_time" 1 2 "us a pass" 1000
pass_ratio=$last_ratio
ratio_line "tick time (CPU time of the thread)" "$work/tick_time" 1 2 "us a tick" 1000
tick_ratio=$last_ratio
ratio_line "pass time on a 1 MiB Meas.txt (CPU time of the thread)" "$work/pass_1mb_time" 1 2 "us a pass" 1000

# Instructions: one callgrind run; each batch is dumped alone, in the order the program names them.
valgrind --tool=callgrind --collect-atstart=no --toggle-collect=tovu_bench_batch --dump-after=tovu_bench_batch \
    --callgrind-out-file="$work/batch.cg" "$bench/tovu_bench" --callgrind "$count_pairs" "$count_runs" \
    >"$work/batch_order" 2>"$work/callgrind.log" || die "callgrind failed: $(tail -5 "$work/callgrind.log")"
batch_instructions() {  # SIDE: the instructions of each of SIDE's batches, in order
    local part=0 side
    while read -r side; do
        part=$((part + 1))
        if [[ $side == "$1" ]]; then sed -n 's/^totals: *//p' "$work/batch.cg.$part"; fi
    done <"$work/batch_order"
}
paste -d' ' <(batch_instructions pass) <(batch_instructions floor) |
    awk -v r="$count_runs" '{ print $1 / r, $2 / r }' >"$work/pass_instr"
ratio_line "pass instructions (callgrind, user space)" "$work/pass_instr" 1 2 "instructions a pass" 1

# Everything after is timed with nothing else of this command running.
say "Waiting for the count of start-up instructions ($(($(date +%s) - started)) s so far)" >&2
wait "$counting_pid" || die "callgrind of a start-up failed: $(cat "$work/start_instr.log")"

# --- memory over a long run -----------------------------------------------------------------------

echo
echo "== Memory over a long run: the window's whole pass (the tick that notices a new reading, the settle pass, the"
echo "   controls, the trend strip, the history file's line, the status line, a repaint) 2,000 and 20,000 times"
rss_after() { QT_QPA_PLATFORM=offscreen "$bench/window_pass_bench" --memory "$1" | awk '$1 == "rss" { print $3 }'; }
rss_2k=$(rss_after 2000)
rss_20k=$(rss_after 20000)
growth=$(awk -v a="$rss_20k" -v b="$rss_2k" 'BEGIN { printf "%.3f", (a - b) / 1024 }')
echo "memory after whole passes with history and repaint: $rss_2k KiB after 2,000, $rss_20k KiB after 20,000"
goal "memory growth from 2,000 to 20,000 whole passes (MiB)" "$growth" 0.5

# --- start-up to the first drawing --------------------------------------------------------------

echo
echo "== Start-up of build-release/tovu against a widget of the window's size that paints one word: wall time, CPU"
echo "   time and peak RSS to the first drawing the X server reports (Xvfb)"
cd "$work/tovu"
DISPLAY=$x_start QT_QPA_PLATFORM=xcb "$bench/process_pairs" "$start_pairs" --first-paint \
    -- "$build/tovu" -- "$bench/floor_widget" >"$work/start_pairs"
ratio_line "start-up on X, wall time" "$work/start_pairs" 1 2 ms 1e6
goal "start-up on X wall / one word" "$last_ratio" 1.15
ratio_line "start-up on X, CPU time" "$work/start_pairs" 3 4 "ms (all threads)" 1e6
goal "start-up on X CPU / one word" "$last_ratio" 1.15
ratio_line "start-up on X, peak RSS" "$work/start_pairs" 5 6 MiB 1024
goal "start-up on X peak RSS / one word" "$last_ratio" 1.10

echo
echo "== Start-up with a history file of $history_lines readings ($(($(stat -c %s "$work/long-history.csv") / 1048576)) MiB) against start-up without one:"
echo "   instructions to the end of the first paint (offscreen), a figure with no goal"
ratio_line "start-up offscreen with the long history, instructions (callgrind)" "$work/start_instr" 2 1 "M instructions" 1e6

# --- tovu-headless and the delay from Meas.txt to Meas.dat ---------------------------------------

echo
echo "== The delay from Meas.txt's change to Meas.dat written, $readings readings, Idle 100 ms, each written whole"
echo "   (Meas.tmp renamed) and spread evenly over the watcher's 2 s period: the window (offscreen, Run pressed),"
echo "   tovu-headless and a Python 3 standard-library watcher doing the same job, side by side"
station window 100
station headless 100
station python 100
(cd "$work/window" && QT_QPA_PLATFORM=offscreen exec "$build/tovu" --run) >/dev/null 2>&1 &
background+=($!)
window_pid=$!
(cd "$work/headless" && exec "$build/tovu-headless") >/dev/null 2>&1 &
background+=($!)
headless_pid=$!
(cd "$work/python" && exec python3 "$root/bench/py_watcher.py") >/dev/null 2>&1 &
background+=($!)
python_pid=$!
cc -O2 -o "$work/stat_floor" "$root/bench/stat_floor.c" || die "cc could not build bench/stat_floor.c"
"$work/stat_floor" "$work/headless/meas/Meas.txt" &
background+=($!)
floor_pid=$!
c++ -std=c++20 -O2 -o "$work/stat_floor_cpp" "$root/bench/stat_floor_cpp.cpp" ||
    die "c++ could not build bench/stat_floor_cpp.cpp"
"$work/stat_floor_cpp" "$work/headless/meas/Meas.txt" &
background+=($!)
cpp_floor_pid=$!
sleep 3  # Run's pass and the first tick's
drivers=()
for name in window headless python; do
    "$bench/latency_drive" "$work/$name/meas" "$work/$name/dat" "$readings" >"$work/delay_$name" &
    drivers+=($!)
done
for pid in "${drivers[@]}"; do wait "$pid" || die "a reading was not written in time (see above)"; done
for name in window headless python; do
    read -r median _ worst n < <(stats "$work/delay_$name")
    printf '%s: median %.0f ms, worst %.0f ms over %d readings\n' "$name" "$median" "$worst" "$n"
    [[ $name == python ]] && continue
    goal "delay to Meas.dat, $name, median (ms)" "$median" 1200 %.0f
    goal "delay to Meas.dat, $name, worst (ms)" "$worst" 2200 %.0f
done

echo
echo "== tovu-headless's peak memory after those readings against the least a program holds to stat Meas.txt every"
echo "   2 s, in C++ linked as Debian links C++ programs (libstdc++ shared, as tovu-headless) and in C (the same libc),"
echo "   and against the Python watcher, read from /proc (VmHWM, and PSS from smaps_rollup) while they run"
memory_of() {  # PID: "<peak RSS KiB> <PSS KiB>"
    echo "$(awk '/^VmHWM:/ { print $2 }' "/proc/$1/status") $(awk '/^Pss:/ { print $2 }' "/proc/$1/smaps_rollup")"
}
read -r headless_rss headless_pss < <(memory_of "$headless_pid")
read -r python_rss python_pss < <(memory_of "$python_pid")
read -r floor_rss floor_pss < <(memory_of "$floor_pid")
read -r cpp_floor_rss cpp_floor_pss < <(memory_of "$cpp_floor_pid")
kill "$window_pid" "$headless_pid" "$python_pid" "$floor_pid" "$cpp_floor_pid"
mib() { awk -v k="$1" 'BEGIN { printf "%.2f MiB", k / 1024 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { print a / b }'; }
echo "tovu-headless: peak RSS $(mib "$headless_rss"), PSS $(mib "$headless_pss")"
echo "C++ floor: peak RSS $(mib "$cpp_floor_rss"), PSS $(mib "$cpp_floor_pss")"
echo "C floor: peak RSS $(mib "$floor_rss"), PSS $(mib "$floor_pss")"
echo "Python watcher: peak RSS $(mib "$python_rss"), PSS $(mib "$python_pss")"
printf 'tovu-headless / C floor: %.3f x its peak RSS (the C++ floor alone: %.3f x)\n' \
    "$(ratio "$headless_rss" "$floor_rss")" "$(ratio "$cpp_floor_rss" "$floor_rss")"
goal "tovu-headless peak RSS / C++ floor" "$(ratio "$headless_rss" "$cpp_floor_rss")" 1.5 \
    %.3f "PSS $(mib "$headless_pss") against $(mib "$cpp_floor_pss")"
goal "tovu-headless peak RSS / Python watcher" "$(ratio "$headless_rss" "$python_rss")" \
    0.3 %.3f "PSS $(mib "$headless_pss") against $(mib "$python_pss")"

# --- idle on X, alone ----------------------------------------------------------------------------

echo
echo "== Idle while running with an unchanged Meas.txt, on X, against a model of the window that repaints its clock:"
echo "   $idle_windows windows of ${idle_window} s after ${idle_warm} s, measured alone"
say "Measuring idle alone for $((idle_warm + idle_window * idle_windows)) s ($(($(date +%s) - started)) s so far)" >&2
station idle 1500
"$bench/idle_watch" "$work" "$idle_warm" "$idle_window" "$idle_windows" \
    -- sh -c 'cd "$1" && shift && exec "$@"' - "$work/idle" env QT_QPA_PLATFORM=xcb DISPLAY="$x_idle" "$build/tovu" --run \
    -- env QT_QPA_PLATFORM=xcb DISPLAY="$x_idle" "$bench/model_window" >"$work/idle.figures" 2>"$work/idle.log" ||
    die "the idle measurement failed: $(cat "$work/idle.log")"
# Per window: "<window> <program> <CPU ns> <wake-ups> <seconds>"; program 0 Tovu, 1 the model.
awk '$2 == 0 { c0[$1] = $3; w0[$1] = $4 } $2 == 1 { c1[$1] = $3; w1[$1] = $4 }
    END { for (k = 0; k in c0; ++k) print c0[k], c1[k], w0[k], w1[k] }' "$work/idle.figures" >"$work/idle_x"
ratio_line "idle on X, CPU time, against the model" "$work/idle_x" 1 2 "ms a window" 1e6
goal "idle on X CPU / model" "$last_ratio" 1.1
awk '$2 == 0 { print $4 / $5 }' "$work/idle.figures" >"$work/idle_wakeups"
read -r wakeups low high _ < <(stats "$work/idle_wakeups")
printf 'idle on X, wake-ups: %.3f a second (spread %.3f-%.3f)\n' "$wakeups" "$low" "$high"
goal "idle on X wake-ups a second" "$wakeups" 4.2

# --- the goals -----------------------------------------------------------------------------------

echo
echo "== Goals (Release build; $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) at the end)"
goal "pass time / floor" "$pass_ratio" 1.5 %.3f "a guard"
goal "tick time / stat()" "$tick_ratio" 1.5 %.3f "a guard"
met=0
for entry in "${goals[@]}"; do
    IFS='|' read -r figure value limit format note <<<"$entry"
    if awk -v v="$value" -v g="$limit" 'BEGIN { exit !(v + 0 <= g + 0) }'; then
        verdict=met
        met=$((met + 1))
    else
        verdict="NOT MET"
    fi
    # shellcheck disable=SC2059  # the format is the goal's own
    printf '%s: %s (goal <= %s) %s%s\n' "$figure" "$(printf "$format" "$value")" "$limit" "$verdict" "${note:+ ($note)}"
done
echo "$met of ${#goals[@]} goals met ($(($(date +%s) - started)) s)"
