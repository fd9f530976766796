#!/usr/bin/env bash
# Fuzzes each target with libFuzzer (clang, with ASan and UBSan), one after another, for SECONDS
# each (default 60), and prints per target the executions, their rate and the coverage.
# Builds in build-fuzz (CMake preset "fuzz"), installing what is missing with apt-get. New inputs
# are kept in build-fuzz/corpus/<target>, so a later run goes on from there; the seed corpus in
# fuzz/corpus stays as it is. An input that breaks a target is saved in build-fuzz/findings/ and
# the script exits 1.
# Usage: scripts/fuzz.sh [SECONDS] [TARGET...]   (targets: fuzz_meas_fields fuzz_parm_record
#        fuzz_transfer_pass; all of them by default)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
packages=(cmake make clang libclang-rt-14-dev libgtest-dev)
source "$root/scripts/common.sh"

seconds=${1:-60}
[[ $seconds =~ ^[0-9]+$ && $seconds -gt 0 ]] || die "SECONDS must be a whole number above 0, not '$seconds'"
shift $(($# > 0 ? 1 : 0))
targets=("$@")
[[ ${#targets[@]} -gt 0 ]] || targets=(fuzz_meas_fields fuzz_parm_record fuzz_transfer_pass)
declare -A max_len=([fuzz_meas_fields]=6000 [fuzz_parm_record]=1024 [fuzz_transfer_pass]=6000)
for target in "${targets[@]}"; do
    [[ -n ${max_len[$target]:-} ]] || die "no fuzz target named '$target' (there are: ${!max_len[*]})"
done

install_missing
build=$root/build-fuzz
configure_preset fuzz
build "$build" "${targets[@]}"

mkdir -p "$build/findings" "$build/logs"
summary=()
found=0
for target in "${targets[@]}"; do
    say "Fuzzing $target for $seconds s"
    corpus=$build/corpus/$target
    log=$build/logs/$target.log
    mkdir -p "$corpus"
    options=(-max_total_time="$seconds" -max_len="${max_len[$target]}" -timeout=10 -rss_limit_mb=1024
             -print_final_stats=1 -artifact_prefix="$build/findings/$target-")
    [[ -f $root/fuzz/$target.dict ]] && options+=(-dict="$root/fuzz/$target.dict")
    rc=0
    "$build/fuzz/$target" "${options[@]}" "$corpus" "$root/fuzz/corpus/$target" >"$log" 2>&1 || rc=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
    last=$(grep -E '^#[0-9]+.*cov: [0-9]+' "$log" | tail -1)
    cov=$(sed -n 's/.*cov: \([0-9]*\).*/\1/p' <<<"$last")
    ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
    inputs=$(find "$corpus" -type f | wc -l)
    line="$target: ${runs:-?} executions in $seconds s (${rate:-?}/s), coverage ${cov:-?} edges, ${ft:-?} features, $inputs inputs kept"
    if [[ $rc -ne 0 ]]; then
        found=1
        line+=": FOUND A FAULT (exit $rc), see $log and $build/findings/"
        tail -40 "$log" >&2
    else
        line+=": no finding"
    fi
    echo "$line"
    summary+=("$line")
done

say "Fuzzing summary"
printf '%s\n' "${summary[@]}"
exit "$found"
