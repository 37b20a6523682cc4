#!/usr/bin/env bash
# The real game in a real X window (Xvfb): the menu it shows must be pixel for
# pixel what the script runner renders for the same moment, Esc must end it with
# status 0, and without a usable display it must say so and fail.
#   tests/xvfb_smoke.sh [BUILD_DIR]     (default build/release)
set -uo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$here/build/release}" && pwd)"
game="$build/velkards"
runner="$build/velkards-script"
work="$(mktemp -d)"
xvfb_pid=""
game_pid=""
passed=0
failed=0

cleanup() {
    [ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

check() {  # check DESCRIPTION COMMAND...
    local what="$1"
    shift
    if "$@"; then
        passed=$((passed + 1))
        echo "ok $((passed + failed)) - $what"
    else
        failed=$((failed + 1))
        echo "not ok $((passed + failed)) - $what"
    fi
}

finish() {
    echo "xvfb smoke: $passed passed, $failed failed"
    [ "$failed" -eq 0 ]
    exit
}

for program in "$game" "$runner"; do
    if [ ! -x "$program" ]; then
        echo "not ok 1 - $program is not built"
        exit 1
    fi
done

# Xvfb picks a free display itself and tells its number on fd 3.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" \
    >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
if [ ! -s "$work/display" ]; then
    echo "not ok 1 - Xvfb did not start"
    cat "$work/xvfb.log"
    exit 1
fi
export DISPLAY=":$(head -n 1 "$work/display")"

# --- the menu, in the window and from the script runner
mkdir -p "$work/window" "$work/script"
(cd "$work/window" && exec env VELKARDS_SCALE=1 VELKARDS_ASPECT=0 "$game" \
    >"$work/game.out" 2>"$work/game.err") &
game_pid=$!
window="$(timeout 10 xdotool search --sync --onlyvisible --name '^Velkards$' 2>/dev/null |
    head -n 1)"
check "the game opens its window" test -n "$window"
if [ -z "$window" ]; then
    cat "$work/game.out" "$work/game.err"
    finish
fi

sleep 3  # the intro tune ends and the menu waits for a key
import -window "$window" "$work/window.png"

printf 'wait 2\nshot menu.png\n' >"$work/script/menu.script"
(cd "$work/script" && VELKARDS_DATA="$build" timeout 60 "$runner" menu.script \
    >"$work/script.out" 2>&1)
check "the script runner draws the menu" test -s "$work/script/menu.png"

same_picture() {
    local size difference
    size="$(identify -format '%wx%h' "$work/window.png" 2>/dev/null)"
    if [ "$size" != "320x200" ]; then
        echo "  the window is $size, not 320x200"
        return 1
    fi
    difference="$(compare -metric AE "$work/window.png" "$work/script/menu.png" \
        "$work/difference.png" 2>&1)"
    if [ "$difference" != "0" ]; then
        echo "  $difference pixels differ"
        return 1
    fi
}
check "the window shows exactly the menu the script runner draws" same_picture
if [ "$failed" -gt 0 ] && [ -n "${VELKARDS_SMOKE_KEEP:-}" ]; then
    cp "$work"/*.png "$work/script/menu.png" "$VELKARDS_SMOKE_KEEP"/ 2>/dev/null
fi

xdotool windowfocus --sync "$window" 2>/dev/null
xdotool key --clearmodifiers Escape
status=""
for _ in $(seq 100); do
    if ! kill -0 "$game_pid" 2>/dev/null; then
        wait "$game_pid"
        status=$?
        break
    fi
    sleep 0.1
done
game_pid_left="$game_pid"
[ -z "$status" ] && kill "$game_pid_left" 2>/dev/null
game_pid=""
check "Esc on the menu ends the game with status 0 (status ${status:-still running})" \
    test "$status" = 0

# --- no display: the adapter message and a failure status
mkdir -p "$work/nodisplay"
(cd "$work/nodisplay" && SDL_VIDEODRIVER=nonexistent timeout 20 "$game" \
    >"$work/nodisplay.out" 2>"$work/nodisplay.err")
status=$?
check "without a display the game says it needs a colour adapter" \
    grep -qx 'Questo programma richiede un adattatore grafico a colori.' "$work/nodisplay.out"
check "without a display the game ends with status 1 (status $status)" test "$status" = 1

# --- no data files: the data message, and no window at all
mkdir -p "$work/nodata/empty"
(cd "$work/nodata" && VELKARDS_DATA="$work/nodata/empty" SDL_VIDEODRIVER=nonexistent \
    timeout 20 "$game" >"$work/nodata.out" 2>"$work/nodata.err")
status=$?
check "without data files the game says they are missing (status $status)" \
    grep -qx 'Files dati mancanti o incompleti.' "$work/nodata.out"

finish
