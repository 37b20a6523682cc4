#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real game on the SDL host, played through the X server with xdotool as a
# player would, measured from outside:
#   - CPU while the main menu waits
#   - CPU during a round nobody plays, and while a blade flies across the arena
#     (each also with VELKARDS_NO_IDLE=1, the host spinning as a DOS loop did)
#   - CPU during a match the computer plays on both sides
#   - the same with a sound device open: SDL's dummy driver, and its disk driver
#     (into /dev/null), standing in for a real one
#     (without them the game opens sound only if the machine has a sound system)
#   - key-to-screen latency of a fighter's steps (VELKARDS_LATENCY_LOG)
#   bench/measure_game.sh BUILD_DIR [SECONDS]     (needs DISPLAY, xdotool)
set -euo pipefail

build="$(realpath "$1")"
seconds="${2:-5}"
game="$build/velkards"
work="$(mktemp -d)"
game_pid=""
trap '[ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null; rm -rf "$work"' EXIT

start_game() {  # start_game [ENV=VALUE...]
    (cd "$work" && exec env "$@" "$game" >/dev/null 2>&1) &
    game_pid=$!
    window="$(xdotool search --sync --onlyvisible --pid "$game_pid" --name '^Velkards$' | head -n 1)"
    # Keys sent to a window that lacks the focus never reach the game.
    xdotool windowfocus --sync "$window"
    # The intro tune plays out, the menu waits, and a second after the last
    # tone the sound device rests.
    sleep 5
}

stop_game() {
    kill "$game_pid" 2>/dev/null || true
    wait "$game_pid" 2>/dev/null || true
    game_pid=""
}

keys() {  # keys KEYSYM...   one after the other, as typed
    xdotool key --delay 60 "$@"
    sleep 0.3
}

# CPU time of the game in seconds: perf's task clock when perf can count it,
# else the kernel's tick accounting (1/100 s steps).
cpu_percent() {  # cpu_percent SECONDS
    local out
    if out="$(perf stat -x, -e task-clock -p "$game_pid" -- sleep "$1" 2>&1 >/dev/null)" &&
        grep -q task-clock <<<"$out"; then
        awk -F, -v s="$1" '/task-clock/ { printf "%.2f", $1 / 10 / s }' <<<"$out"
        return
    fi
    local hz a b
    hz="$(getconf CLK_TCK)"
    a="$(awk '{ print $14 + $15 }' "/proc/$game_pid/stat")"
    sleep "$1"
    b="$(awk '{ print $14 + $15 }' "/proc/$game_pid/stat")"
    awk -v a="$a" -v b="$b" -v hz="$hz" -v s="$1" 'BEGIN { printf "%.2f", 100 * (b - a) / hz / s }'
}

start_round() {  # S from the menu, both players fire: the round runs
    keys s
    keys Tab
    keys Return
    sleep 2.5  # until the sound device rests
}

# Slowest speed, so that one throw flies for longer than the measurement:
# fighter 2 steps off the row with its blade, fighter 1 takes its blade, steps
# right and throws along the row into the far wall, 36 cells at 0.15 s a cell.
throw_across() {
    keys KP_8 KP_8
    keys d e f
    keys Tab
}

cpu_lines() {  # cpu_lines LABEL [ENV=VALUE...]
    local label="$1"
    shift
    start_game "$@"
    printf '%-18s main menu waiting         %6s %% of a core\n' "$label" "$(cpu_percent "$seconds")"
    start_round
    printf '%-18s round, nobody playing     %6s %% of a core\n' "$label" "$(cpu_percent "$seconds")"
    stop_game

    start_game "$@"
    keys p v v space  # speed level 2 -> 3 -> 1
    start_round
    throw_across
    printf '%-18s round, one blade flying   %6s %% of a core\n' "$label" "$(cpu_percent "$seconds")"
    stop_game
}

cpu_lines "idle host" VELKARDS_NO_IDLE=0
cpu_lines "idle, sound dummy" VELKARDS_NO_IDLE=0 SDL_AUDIODRIVER=dummy
cpu_lines "idle, sound disk" VELKARDS_NO_IDLE=0 SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null
cpu_lines "spinning host" VELKARDS_NO_IDLE=1

# The computer on both sides: it reads every frame the game presents and plays
# the match; the game's whole CPU while it does (started, then measured).
start_game VELKARDS_NO_IDLE=0 VELKARDS_OPPONENT=hard VELKARDS_OPPONENT_SIDE=both
keys s
sleep 2
printf '%-18s match, computer both sides %5s %% of a core\n' "idle host" "$(cpu_percent "$seconds")"
stop_game

# Fighter 1 steps right and left, 200 steps a tenth of a second apart. Every
# key-down is logged with the time until the next frame presented; the keys
# that started the round are left out.
log="$work/latency.log"
start_game VELKARDS_LATENCY_LOG="$log"
start_round
skip="$(wc -l <"$log")"
steps=()
for _ in $(seq 100); do steps+=(f s); done
xdotool key --delay 100 "${steps[@]}"
sleep 0.5
stop_game
tail -n +"$((skip + 1))" "$log" | sort -n | awk '
    { t[NR] = $1 }
    END {
        if (NR == 0) { print "key-to-screen latency: no steps logged"; exit 1 }
        printf "key-to-screen latency, %d steps: p50 %.2f ms, p99 %.2f ms, max %.2f ms\n",
               NR, t[int(NR * 0.50 + 0.5)], t[int(NR * 0.99 + 0.5)], t[NR]
    }'
