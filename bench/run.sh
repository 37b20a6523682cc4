#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the release tree and measures, under Xvfb on the real SDL host:
#   - CPU used while the game waits (waitKey, and a pollKey loop), idle and spinning
#   - CPU of the real game at its menu and in a round, idle and spinning, with
#     and without a sound device open, and
#     its key-to-screen latency (bench/measure_game.sh)
#   - game pad to screen on two virtual pads, and the CPU of a round with them
#   - time from program start to the first frame on screen
#   - the sound synthesis cost per audio callback
# and on the virtual host how fast a whole match runs; then bench/at_rest.sh:
# the game at rest beside the floor and DOSBox, in one run.
#   bench/run.sh [BUILD_DIR]     (default build/release)
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$here/tests/support/xvfb.sh"
build="$(realpath -m "${1:-$here/build/release}")"
runs=40

if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
ninja -C "$build" velkards idle_cpu first_frame pad_latency speaker_synth_bench match_bench \
    >"$build/bench-build.log" 2>&1 ||
    { cat "$build/bench-build.log"; exit 1; }

work="$(mktemp -d)"
xvfb_pid=""
trap '[ -n "$xvfb_pid" ] && kill $xvfb_pid 2>/dev/null; rm -rf "$work"' EXIT
start_xvfb "$work" || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
cd "$work"

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores"
echo
echo "== CPU while waiting (5 s of real time each; goal < 1 % while idle)"
"$build/bench/idle_cpu" 5 2>/dev/null
VELKARDS_NO_IDLE=1 "$build/bench/idle_cpu" 5 2>/dev/null

echo
echo "== The game under xdotool (5 s each; goal < 1 % idle, key to screen < 2 ms)"
"$here/bench/measure_game.sh" "$build" 5

echo
echo "== The game on two virtual game pads (200 steps; goals: p99 pad to screen < 6 ms,"
echo "   a round with pads plugged in < 0.5 %)"
"$build/bench/pad_latency" 200 2>/dev/null

echo
echo "== Program start to first frame ($runs runs; goal < 20 ms)"
times=()
for _ in $(seq "$runs"); do
    times+=("$(VELKARDS_BENCH_T0="$(date +%s%N)" "$build/bench/first_frame" 2>/dev/null)")
done
printf '%s\n' "${times[@]}" | sort -n | awk '
    { t[NR] = $1 }
    END { printf "first frame after: min %.1f ms, median %.1f ms, max %.1f ms\n",
                 t[1], t[int((NR + 1) / 2)], t[NR] }'

echo "load average now: $(cut -d' ' -f1-3 /proc/loadavg)"

echo
echo "== A five-point match on the virtual host (goal: 1000 x real time or more)"
"$build/bench/match_bench" --benchmark_min_time=1 2>/dev/null | grep -E '^fivePoint'

echo
echo "== Sound synthesis, one 512-sample audio callback"
"$build/bench/speaker_synth_bench" --benchmark_min_time=0.2 2>/dev/null |
    grep -E '^(Benchmark|renderCallback)'

echo
echo "== At rest, beside the floor and DOSBox"
"$here/bench/at_rest.sh" "$build"
