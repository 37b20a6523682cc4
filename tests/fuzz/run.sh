#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the fuzz targets with clang (libFuzzer, ASan, UBSan) in their own build
# directory and runs each for a fixed budget, all at once. Fails on any crash,
# leak, timeout or broken check. Every input in corpus/<target>/ is run first, so
# inputs kept there stay regression tests.
#   tests/fuzz/run.sh [SECONDS]     (default 20 s per target)
#   FUZZ_BUILD=dir  FUZZ_JOBS=n  (workers per target, default 1)
# A longer hunt: tests/fuzz/run.sh 3600
set -uo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
seconds="${1:-20}"
build="${FUZZ_BUILD:-$root/build/fuzz}"
jobs="${FUZZ_JOBS:-1}"
targets=(tile_file picture arena_file script config net_message)

mkdir -p "$build"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ >"$build/configure.log" 2>&1 ||
    { cat "$build/configure.log"; echo "fuzz: configure failed"; exit 1; }
ninja -C "$build" || { echo "fuzz: build failed"; exit 1; }

runs="$(mktemp -d)"
trap 'rm -rf "$runs"' EXIT
mkdir -p "$build/artifacts"

parallel=()
[ "$jobs" -gt 1 ] && parallel=(-jobs="$jobs" -workers="$jobs")

for target in "${targets[@]}"; do
    mkdir -p "$runs/$target/corpus"
    # New inputs go to a scratch corpus, never into the source tree.
    # Workers write their logs (fuzz-N.log) into the current directory.
    (cd "$runs/$target" && ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" \
        UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
        "$build/${target}_fuzz" "$runs/$target/corpus" "$here/corpus/$target" \
        -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        "${parallel[@]}" -print_final_stats=1 \
        -artifact_prefix="$build/artifacts/${target}-" \
        >"$runs/$target/log" 2>&1
     echo $? >"$runs/$target/status") &
done
wait

passed=0
failed=0
for target in "${targets[@]}"; do
    status="$(cat "$runs/$target/status")"
    execs="$(cat "$runs/$target/log" "$runs/$target"/fuzz-*.log 2>/dev/null |
        grep -h 'stat::number_of_executed_units' |
        awk '{s += $2} END {print s + 0}')"
    if [ "$status" -eq 0 ]; then
        passed=$((passed + 1))
        echo "ok - ${target}_fuzz: $execs executions in ${seconds} s"
    else
        failed=$((failed + 1))
        echo "not ok - ${target}_fuzz (status $status); its log:"
        tail -n 60 "$runs/$target/log" "$runs/$target"/fuzz-*.log 2>/dev/null
        ls "$build/artifacts/${target}-"* 2>/dev/null | sed 's/^/  input kept: /'
    fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
