#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# At rest, side by side in one run, each measured from outside the same way:
#   - the floor: a program of ours that only wakes at the PC's 18.2 timer
#     ticks a second (bench/tick_floor)
#   - DOSBox (Debian's dosbox) sitting at its own Z:\> prompt: no DOS program
#     is run in it
#   - the game at its main menu and in a round nobody plays
# with no sound device, and with SDL's dummy and disk drivers (into
# /dev/null) standing in for one: CPU as perf's task clock over SECONDS (every
# thread), wake-ups a second (context switches), peak resident memory. Then
# the round with two of SDL's virtual pads plugged in (bench/pad_latency,
# which also times the pad's presses), and the time from start to the first
# picture on the screen, watched from outside (bench/first_picture) for the
# barest Xlib window, the barest SDL window, the game and DOSBox.
#   bench/at_rest.sh [BUILD_DIR] [SECONDS] [RUNS]
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$here/tools/packages.sh"
source "$here/tests/support/xvfb.sh"
ensure_packages "${bench_packages[@]}" "${test_packages[@]}"
build="$(realpath -m "${1:-$here/build/release}")"
seconds="${2:-10}"
runs="${3:-20}"
if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
ninja -C "$build" velkards pad_latency first_frame tick_floor bare_window sdl_window first_picture \
    >"$build/at-rest-build.log" 2>&1 || { cat "$build/at-rest-build.log"; exit 1; }
game="$build/velkards"
bench="$build/bench"

work="$(mktemp -d)"
xvfb_pid=""
pid=""
trap 'end_session "$pid"' EXIT
start_xvfb "$work" || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
# Nobody's settings but the defaults: no config file, no session bus.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local"
mkdir -p "$HOME" "$work/run"
unset SDL_AUDIODRIVER SDL_DISKAUDIOFILE

# start PROGRAM [ENV=VALUE...]: runs it in $work/run, sets pid.
start() {
    local program="$1"
    shift
    (cd "$work/run" && exec env "$@" "$program" >/dev/null 2>&1) &
    pid=$!
}

stop() {
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    pid=""
}

# line LABEL: CPU and wake-ups of $pid over $seconds, and its peak memory.
line() {
    local out
    out="$(perf stat -x, -e task-clock,context-switches -p "$pid" -- sleep "$seconds" 2>&1 >/dev/null)"
    awk -F, -v s="$seconds" -v label="$1" \
        -v hwm="$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status")" '
        /task-clock/ { cpu = $1 / 10 / s }
        /context-switches/ { wakes = $1 / s }
        END { printf "%-44s %7.3f %%  %7.1f /s  %7.1f MB\n", label, cpu, wakes, hwm / 1024 }' <<<"$out"
}

focus_and_type() {  # focus_and_type KEYSYM...: typed into the game's window, one after the other
    local window
    window="$(xdotool search --sync --onlyvisible --pid "$pid" --name '^Velkards$' | head -n 1)"
    xdotool windowfocus --sync "$window"
    for key in "$@"; do
        xdotool key "$key"
        sleep 0.3
    done
}

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores; $seconds s each"
printf '%-44s %9s  %9s  %10s\n' "" "CPU" "wake-ups" "peak memory"

start "$bench/tick_floor"
sleep 1
line "floor: wakes at the 18.2 Hz timer ticks"
stop

for sound in none dummy disk; do
    case "$sound" in
        none) with=() ;;
        dummy) with=(SDL_AUDIODRIVER=dummy) ;;
        disk) with=(SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null) ;;
    esac
    label="sound $sound"
    [ "$sound" = none ] && label="no sound device"

    start dosbox "${with[@]}"
    sleep 4  # DOSBox starts and sits at its prompt
    line "DOSBox at its prompt, $label"
    stop

    start "$game" "${with[@]}"
    # The intro tune plays out, and the sound device rests a second after.
    sleep 5
    line "game, main menu, $label"
    focus_and_type s Tab Return  # S from the menu, both players fire: the round runs
    sleep 3
    line "game, round nobody plays, $label"
    stop
done

echo
echo "== The round with two virtual pads plugged in, and a pad's presses"
"$bench/pad_latency" 200 "$seconds" 2>/dev/null

echo
echo "== Start to the first picture on the screen, $runs runs each (ms: min, median, max)"
first_pictures() {  # first_pictures LABEL COMMAND...
    local label="$1" times=()
    shift
    for _ in $(seq "$runs"); do
        times+=("$(cd "$work/run" && "$bench/first_picture" "$@")")
    done
    printf '%s\n' "${times[@]}" | sort -n | awk -v label="$label" '
        { t[NR] = $1 }
        END { printf "%-44s %6.1f  %6.1f  %6.1f\n", label, t[1], t[int((NR + 1) / 2)], t[NR] }'
}
first_pictures "bare Xlib window (floor)" "$bench/bare_window"
first_pictures "bare SDL 2 window, software renderer" "$bench/sdl_window"
first_pictures "the game" "$game"
first_pictures "the game, sound dummy" env SDL_AUDIODRIVER=dummy "$game"
first_pictures "DOSBox" dosbox
times=()
for _ in $(seq "$runs"); do
    times+=("$(cd "$work/run" && VELKARDS_BENCH_T0="$(date +%s%N)" "$bench/first_frame" 2>/dev/null)")
done
printf '%s\n' "${times[@]}" | sort -n | awk '
    { t[NR] = $1 }
    END { printf "%-44s %6.1f  %6.1f  %6.1f\n", "the game, its first present returned", t[1], t[int((NR + 1) / 2)], t[NR] }'

echo "load average now: $(cut -d' ' -f1-3 /proc/loadavg)"
