#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real game in a real X window (Xvfb): the menu, the start of a match and
# player 2's first step it shows must be pixel for pixel what the script runner
# renders for the same keys; the window takes the size asked for; Alt+Enter
# never reaches the game; a held key repeats at the PC's rate, not the X
# server's; Esc, or the window destroyed by another client, ends it with status
# 0; a pad's presses reach the game; and without a usable display it must say
# so and fail. A person alone plays a whole match against the computer, which
# gives its side back when one of its keys is pressed. Keypad keys are sent by keycode: by keysym xdotool
# wraps them in NumLock taps, and the game would see NumLock, not player 2's key.
#   tests/system/xvfb_smoke.sh [BUILD_DIR]     (default build/release)
set -uo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$here/tests/support/xvfb.sh"
checks_name="xvfb smoke"
source "$here/tests/support/checks.sh"
build="$(cd "${1:-$here/build/release}" && pwd)"
game="$build/velkards"
runner="$build/velkards-script"
work="$(mktemp -d)"
xvfb_pid=""
game_pid=""

trap 'end_session "$game_pid"' EXIT

require_built "$game" "$runner"

xvfb_or_finish "$work"

# start_game ENV... : the game in $work/window with those settings; sets
# game_pid and window (empty when no window appeared).
start_game() {
    (cd "$work/window" && exec env "$@" "$game" >"$work/game.out" 2>"$work/game.err") &
    game_pid=$!
    window="$(timeout 10 xdotool search --sync --onlyvisible --pid "$game_pid" \
        --name '^Velkards$' 2>/dev/null | head -n 1)"
}

keys() {  # keys XDOTOOL-ARGS... : typed into the game's window through the X server
    xdotool windowfocus --sync "$window" 2>/dev/null
    xdotool "$@"
}

# same_picture A B: two pictures of the same size with no pixel different.
same_picture() {
    local size_a size_b difference
    size_a="$(identify -format '%wx%h' "$1" 2>/dev/null)"
    size_b="$(identify -format '%wx%h' "$2" 2>/dev/null)"
    if [ "$size_a" != "$size_b" ]; then
        echo "  the window is ${size_a:-missing}, not ${size_b:-missing}"
        return 1
    fi
    difference="$(compare -metric AE "$1" "$2" null: 2>&1)"
    if [ "$difference" != "0" ]; then
        echo "  $difference pixels differ"
        [ -n "${VELKARDS_SMOKE_KEEP:-}" ] && cp "$1" "$2" "$VELKARDS_SMOKE_KEEP"/
        return 1
    fi
}

geometry() {  # the size of the game's window, as W H
    xdotool getwindowgeometry "$window" 2>/dev/null | awk '/Geometry/ { sub("x", " ", $2); print $2 }'
}

# --- the menu, in the window and from the script runner
mkdir -p "$work/window" "$work/script"
start_game VELKARDS_SCALE=1 VELKARDS_ASPECT=0
check "the game opens its window" test -n "$window"
if [ -z "$window" ]; then
    cat "$work/game.out" "$work/game.err"
    finish
fi

sleep 3  # the intro tune ends and the menu waits for a key
import -window "$window" "$work/window.png"

cat >"$work/script/menu.script" <<'SCRIPT'
wait 2
shot menu.png
key S
wait 1
key TAB
wait 1
shot match.png
key KPENTER
wait 1
shot round.png
key KP4
wait 0.5
shot stepped.png
SCRIPT
(cd "$work/script" && VELKARDS_DATA="$build" timeout 60 "$runner" menu.script \
    >"$work/script.out" 2>&1)
check "the script runner draws the menu" test -s "$work/script/menu.png"
check "the script runner's player 2 steps on KP4" \
    test "$(compare -metric AE "$work/script/round.png" "$work/script/stepped.png" null: 2>&1)" != 0
check "the window shows exactly the menu the script runner draws" \
    same_picture "$work/window.png" "$work/script/menu.png"

# Player 1 has pressed fire; Alt+Enter (twice, back to the window) must not be
# player 2's fire, which would start the round.
keys key s
sleep 1
keys key Tab
sleep 0.5
keys key alt+Return
sleep 0.5
check "Alt+Enter makes the window cover the screen ($(geometry))" test "$(geometry)" = "1024 768"
keys keydown Alt_L key 104 keyup Alt_L  # Alt and keypad Enter, by keycode
sleep 0.5
import -window "$window" "$work/match.png"
check "Alt+Enter switches the display and never reaches the game" \
    same_picture "$work/match.png" "$work/script/match.png"

# Player 2 fires on the keypad (keycode 104, KP_Enter): the round starts.
# Player 2 steps left on KP4 (keycode 83): the window shows what the script
# runner drew for the same keys, fighter 2 (white, arena row 11, the right
# half) one cell left of its start. The arena is compared, not the line under
# it: the round's motto there is drawn at random, from the time of day.
# column COLOUR X WIDTH: the left edge of that colour in arena row 11, between
# x and x + width.
column() {
    import -window "$window" "$work/row.png"
    convert "$work/row.png" -crop "${3}x8+${2}+96" +repage -fill black +opaque "$1" \
        -trim -format '%O' info: 2>/dev/null | sed 's/^+\([0-9]*\)+.*/\1/'
}
fighter1_column() { column '#55FFFF' 0 320; }
fighter2_column() { column '#FFFFFF' 160 160; }
# same_arena A B: the arena rows of two pictures of the game's screen, the same.
same_arena() {
    convert "$1" -crop 320x184+0+8 +repage "$work/arena_a.png" &&
        convert "$2" -crop 320x184+0+8 +repage "$work/arena_b.png" &&
        same_picture "$work/arena_a.png" "$work/arena_b.png"
}
keys key 104
sleep 1
import -window "$window" "$work/round.png"
check "keypad Enter (by keycode) starts the round as the script runner's KPENTER" \
    same_arena "$work/round.png" "$work/script/round.png"
from2="$(fighter2_column)"
keys key 83
sleep 0.5
import -window "$window" "$work/stepped.png"
to2="$(fighter2_column)"
check "KP4 (by keycode) moves player 2 one cell left (x ${from2:-none} to ${to2:-none})" \
    test -n "$from2" -a -n "$to2" -a "$((${from2:-0} - ${to2:-0}))" = 8
check "the window shows player 2's step exactly as the script runner draws it" \
    same_arena "$work/stepped.png" "$work/script/stepped.png"

# Fighter 1 (cyan, arena row 11) walks right while F is held. The PC repeats
# after 0.5 s at 10.9 a second; the X server's auto-repeat (here 25 a second
# after 0.66 s) must not add steps.
xset r on r rate 660 25 2>/dev/null
from="$(fighter1_column)"
held_from="$(date +%s%N)"
keys keydown f
sleep 1.6
keys keyup f
held_to="$(date +%s%N)"
sleep 0.3
to="$(fighter1_column)"
held_ms=$(((held_to - held_from) / 1000000))
# One step for the press, then one per repeat due while it was held.
expected=$((held_ms < 500 ? 1 : 2 + (held_ms - 500) * 109 / 10000))
steps=$(((${to:-0} - ${from:-0}) / 8))
check "a key held ${held_ms} ms moves the fighter $expected cells at the PC's rate (moved $steps)" \
    test "$steps" -ge $((expected - 3)) -a "$steps" -le $((expected + 2))

xdotool windowclose "$window" 2>/dev/null
end_game
check "the window destroyed in a round ends the game with status 0 (status $status)" \
    test "$status" = 0

# --- against the computer: a person alone plays a whole match in the window.
# The person is ready at every start dialogue (Tab) and otherwise stands still;
# the computer answers, plays player 2 on the keypad and goes on after each
# point. The result it reaches is the one the script runner shows for the same
# person: the message box and the bottom line, pixel for pixel.
cat >"$work/script/computer.script" <<'SCRIPT'
wait 2
key S
SCRIPT
for _ in $(seq 120); do printf 'wait 1\nkey TAB\n' >>"$work/script/computer.script"; done
echo "shot result.png" >>"$work/script/computer.script"
(cd "$work/script" && VELKARDS_DATA="$build" timeout 60 "$runner" computer.script --opponent hard \
    >"$work/script.out" 2>&1)
check "the script runner draws the computer's win" test -s "$work/script/result.png"
# crops PICTURE: the result's box and message, and the bottom line
crops() {
    convert "$1" -crop 320x24+0+88 +repage "$1.box.png" 2>/dev/null &&
        convert "$1" -crop 320x8+0+192 +repage "$1.line.png" 2>/dev/null
}
crops "$work/script/result.png"
shows_result() {
    import -window "$window" "$work/now.png" 2>/dev/null && crops "$work/now.png" &&
        [ "$(compare -metric AE "$work/now.png.box.png" "$work/script/result.png.box.png" null: 2>&1)" = 0 ] &&
        [ "$(compare -metric AE "$work/now.png.line.png" "$work/script/result.png.line.png" null: 2>&1)" = 0 ]
}
start_game VELKARDS_SCALE=1 VELKARDS_ASPECT=0 VELKARDS_OPPONENT=hard VELKARDS_RECORD="$work/computer.vks"
sleep 2  # keys typed while the intro tune plays are dropped
keys key s
won=no
for _ in $(seq 150); do
    if shows_result; then
        won=yes
        break
    fi
    keys key Tab
    sleep 0.5
done
check "a person alone plays a whole match against the computer in the window: it wins" test "$won" = yes
keys key space
sleep 0.5
import -window "$window" "$work/after.png"
check "Space on the result screen goes back to the menu" same_picture "$work/after.png" "$work/script/menu.png"
keys key Escape
end_game 5
check "and Esc ends the game with status 0 (status $status)" test "$status" = 0
check "the computer pressed player 2's keys through the keyboard" \
    sh -c "grep -q ' down KPENTER\$' '$work/computer.vks' && grep -qE ' down KP[4568]\$' '$work/computer.vks'"

# A key of the computer's side pressed on the keyboard gives the side back.
start_game VELKARDS_SCALE=1 VELKARDS_OPPONENT=normal
sleep 2
keys key s
sleep 0.5
keys key Tab
sleep 1.5
keys key 80  # the keypad's 8
sleep 0.5
keys key Escape
sleep 0.3
keys key Escape
end_game 5
check "the keypad's 8 takes player 2 back from the computer, as stderr says" \
    grep -q 'player 2 is yours now' "$work/game.err"

# --- window sizes: the default fits the desktop (1024 x 768: twice), and 4:3
start_game
check "the default window is the largest multiple within 85 % of the desktop ($(geometry))" \
    test "$(geometry)" = "640 400"
sleep 2  # keys typed while the intro tune plays are dropped
keys key Escape
end_game
check "Esc on the menu ends the game with status 0 (status $status)" test "$status" = 0

start_game VELKARDS_SCALE=2 VELKARDS_ASPECT=1
check "a 4:3 window at scale 2 is 640 x 480 ($(geometry))" test "$(geometry)" = "640 480"
sleep 2
import -window "$window" "$work/aspect.png"
colours="$(convert "$work/aspect.png" -format %c histogram:info:- 2>/dev/null |
    grep -o '#[0-9A-F]\{6\}' | sort | tr '\n' ' ')"
check "the stretched picture keeps the four colours and no others ($colours)" \
    test "$colours" = "#000000 #55FFFF #FF55FF #FFFFFF "
xdotool windowclose "$window" 2>/dev/null
end_game
check "the window destroyed on the menu ends the game with status 0 (status $status)" \
    test "$status" = 0

# --- no display: the adapter message and a failure status, soon. Started with
# no display variable at all (over ssh, from a console) SDL would settle on a
# driver that shows nothing; a video driver that cannot start is the same.
mkdir -p "$work/nodisplay"
for case in "no display variables" "SDL_VIDEODRIVER=nonexistent"; do
    if [ "$case" = "no display variables" ]; then
        environment=(env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER)
    else
        environment=(env -u DISPLAY -u WAYLAND_DISPLAY "$case")
    fi
    started="$(date +%s%N)"
    (cd "$work/nodisplay" && "${environment[@]}" timeout 5 "$game" \
        >"$work/nodisplay.out" 2>"$work/nodisplay.err")
    status=$?
    elapsed_ms=$((($(date +%s%N) - started) / 1000000))
    check "$case: the game says it needs a colour adapter" \
        grep -qx 'Questo programma richiede un adattatore grafico a colori.' "$work/nodisplay.out"
    check "$case: the game ends with status 1 within 5 s (status $status after $elapsed_ms ms)" \
        test "$status" = 1
done
check "without a display stderr says why" grep -q 'display' "$work/nodisplay.err"

# --- a scale larger than the desktop (1024 x 768): the largest that fits, and why
start_game VELKARDS_SCALE=16 VELKARDS_ASPECT=0
check "scale 16 on a 1024 x 768 desktop gives the largest window that fits ($(geometry))" \
    test "$(geometry)" = "960 600"
xdotool windowclose "$window" 2>/dev/null
end_game
check "the clamped scale is reported on stderr" grep -q 'scale 16 .*scale 3 is used' "$work/game.err"

# --- a renderer that cannot start: the next one draws the window
start_game VELKARDS_SCALE=1 SDL_RENDER_DRIVER=opengl SDL_OPENGL_LIBRARY=/nonexistent/libGL.so.1
check "with the renderer asked for unable to start the window still opens" test -n "$window"
if [ -n "$window" ]; then
    sleep 2
    import -window "$window" "$work/fallback.png"
    check "and shows the menu" same_picture "$work/fallback.png" "$work/script/menu.png"
    xdotool windowclose "$window" 2>/dev/null
fi
end_game

# --- game pads: SDL's virtual pads in the real window, read by the host's own
# thread and woken into its X wait; every press moves the fighter in time,
# while the pads are in use and after they have lain still.
if [ -x "$build/bench/pad_latency" ]; then
    (cd "$work/window" && timeout 60 "$build/bench/pad_latency" 20 0.5 3 \
        >"$work/pads.out" 2>"$work/pads.err")
    status=$?
    check "every press of a pad moves the fighter within 50 ms (status $status)" test "$status" = 0
    [ "$status" = 0 ] || cat "$work/pads.out" "$work/pads.err"
fi

# --- no data files: the data message, and no window at all
mkdir -p "$work/nodata/empty"
(cd "$work/nodata" && VELKARDS_DATA="$work/nodata/empty" SDL_VIDEODRIVER=nonexistent \
    timeout 20 "$game" >"$work/nodata.out" 2>"$work/nodata.err")
status=$?
check "without data files the game says they are missing (status $status)" \
    grep -qx 'Files dati mancanti o incompleti.' "$work/nodata.out"

finish
