#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Peak resident memory (VmHWM) of the real game, the SDL host in an Xvfb window,
# from start through the menu and into a match, rounds played. Goal: below 40 MB.
#   bench/memory.sh [BUILD_DIR]     (default build/release)
#   MEMORY_SHOT=file.png keeps a screenshot of the match
# Prints "peak resident memory: N kB" and fails when the goal is missed.
set -uo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$here/tests/support/xvfb.sh"
build="$(realpath -m "${1:-$here/build/release}")"
game="$build/velkards"
goal_kb=$((40 * 1024))
[ -x "$game" ] || { echo "$game is not built"; exit 1; }

work="$(mktemp -d)"
xvfb_pid=""
game_pid=""
trap 'end_session "$game_pid"' EXIT

start_xvfb "$work" || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }

mkdir "$work/run"
(cd "$work/run" && exec "$game" >"$work/game.log" 2>&1) &
game_pid=$!
window="$(timeout 10 xdotool search --sync --onlyvisible --name '^Velkards$' 2>/dev/null |
    head -n 1)"
[ -n "$window" ] || { echo "the game opened no window"; cat "$work/game.log"; exit 1; }
xdotool windowfocus --sync "$window" 2>/dev/null

press() {  # press KEY [SECONDS to wait after]
    xdotool key --clearmodifiers "$1"
    sleep "${2:-0.15}"
}
sleep 3  # the intro tune
press s 0.5
for _ in 1 2 3; do
    # Both players fire; fighter 1 takes its blade, steps right and throws.
    press Tab
    press Return
    press d
    press e
    press f
    press Tab 3
    press space 0.5
done
# MEMORY_SHOT=file.png keeps a picture of the match, to see what was measured.
[ -n "${MEMORY_SHOT:-}" ] && import -window "$window" "$MEMORY_SHOT"
hwm="$(awk '/^VmHWM:/ {print $2}' "/proc/$game_pid/status")"
rss="$(awk '/^VmRSS:/ {print $2}' "/proc/$game_pid/status")"
press Escape 0.5
press x 1

echo "peak resident memory: ${hwm} kB (resident now ${rss} kB; goal below ${goal_kb} kB)"
[ -n "$hwm" ] && [ "$hwm" -lt "$goal_kb" ]
