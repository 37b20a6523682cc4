#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A session played in the real window (Xvfb, keys typed through the X server) and
# recorded with --record must replay to the same game: velkards-script playing
# the recording draws the very screen the window showed at the end, and player
# 2's steps on the keypad where the window showed them, and plays the same
# tones; velkards --replay plays it again in the window to the same screen with
# exactly the tones the script runner lists, and never records over the file it
# plays. The session is ended by SIGKILL, so the recording is also one cut off
# in the middle; a recording cut off while a name is being typed replays up to
# its last key, one cut off while a key is held replays as far as the fighter
# walked; a malformed one is refused with its line number. Keypad keys are sent
# by keycode (80 KP8, 84 KP5, 104 KP_Enter): by keysym xdotool may wrap them in
# NumLock taps.
#   tests/system/record_replay_xvfb.sh [BUILD_DIR]     (default build/release)
set -uo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$here/tests/support/xvfb.sh"
checks_name="record and replay"
source "$here/tests/support/checks.sh"
build="$(cd "${1:-$here/build/release}" && pwd)"
game="$build/velkards"
runner="$build/velkards-script"
work="$(mktemp -d)"
xvfb_pid=""
game_pid=""

cleanup() {
    [ -n "$game_pid" ] && kill -9 "$game_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    if [ -n "${VELKARDS_RECORD_KEEP:-}" ]; then cp -r "$work"/. "$VELKARDS_RECORD_KEEP"/; fi
    rm -rf "$work"
}
trap cleanup EXIT

require_built "$game" "$runner"

xvfb_or_finish "$work"

# start_game DIR ARGS... : the game at scale 1 in DIR; sets game_pid and window.
start_game() {
    local dir="$1"
    shift
    (cd "$dir" && exec "$game" --scale 1 "$@" >"$dir/game.out" 2>"$dir/game.err") &
    game_pid=$!
    window="$(timeout 10 xdotool search --sync --onlyvisible --pid "$game_pid" \
        --name '^Velkards$' 2>/dev/null | head -n 1)"
}

kill_game() {
    kill -9 "$game_pid" 2>/dev/null
    wait "$game_pid" 2>/dev/null
    game_pid=""
}

# press KEY [SECONDS]: one key typed into the window, then a pause for the game.
press() {
    xdotool windowfocus --sync "$window" 2>/dev/null
    xdotool key "$1"
    sleep "${2:-0.3}"
}

# same_picture A B: two pictures of the same size with no pixel different.
same_picture() {
    local difference
    difference="$(compare -metric AE "$1" "$2" null: 2>&1)"
    if [ "$difference" != "0" ]; then
        echo "  $1 and $2: $difference pixels differ"
        return 1
    fi
}

# The tones as the ear hears them: frequency and length, one a line.
heard() { awk '{ print $2, $3 }' "$1"; }

# same_tones A B: the same tones, each starting at the same moment (the log
# keeps three decimals of a tick; the recording's moments are rounded to the
# microsecond).
same_tones() {
    if ! diff <(heard "$1") <(heard "$2") >"$work/tones.diff"; then
        echo "  the tones differ:"
        head -n 20 "$work/tones.diff"
        return 1
    fi
    paste -d ' ' "$1" "$2" | awk '
        function abs(x) { return x < 0 ? -x : x }
        abs($1 - $4) > 0.0015 { print "  tone " NR " starts " $1 - $4 " ticks apart"; bad = 1 }
        END { exit bad }'
}

has_line() { grep -qF -- "$2" "$1"; }

# --- a whole match played in the window, recorded: one point to win, an arena
# with a teleporter in column 38, into which player 2 throws its blade; then
# player 1's blade hits player 2, the point wins the match, and the game is
# killed on the result screen.
mkdir -p "$work/live" "$work/replay" "$work/script"
{
    for y in $(seq 1 21); do
        for x in $(seq 1 38); do
            if [ "$x" -eq 38 ] && [ "$y" -eq 4 ]; then echo 2; else echo 0; fi
        done
    done
} | sed 's/$/\r/' >"$work/live/TELE.VLK"
cp "$work/live/TELE.VLK" "$work/script/"
cp "$work/live/TELE.VLK" "$work/replay/"

start_game "$work/live" --record "$work/session.vks" --tone-log "$work/live/tones.txt"
check "the game opens its window to record" test -n "$window"
[ -z "$window" ] && finish

sleep 2                               # the intro tune
press p
for _ in 1 2 3 4 5; do press p 0.2; done  # points to win: 6 7 8 9 1
press l 0.5                           # the load page
for k in t e l e; do press "$k" 0.2; done
press Return 0.5; press space 0.5     # TELE loaded; back to the menu
press s 0.5; press Tab; press 104 0.8
press 80; press 80                    # player 2 (keypad 8): takes the blade, a row up
import -window "$window" "$work/live-up.png"
press 104 2                           # throws it up
press 84; press 84                    # back to row 11 (keypad 5), facing down
press d; press e; press f             # player 1 takes its blade, faces player 2
press Tab 5.5                         # the throw that hits (36 cells: 4 s)
press space 2.5                       # the point: player 1 has won
import -window "$window" "$work/live.png"
kill_game

check "the recording starts with the time of day" \
    grep -qE '^time [0-2][0-9]:[0-5][0-9]:[0-5][0-9]\.[0-9]{6}$' "$work/session.vks"
check "the recording holds every key, down and up" \
    test "$(grep -c '^at [0-9]*\.[0-9]\{6\} \(down\|up\) ' "$work/session.vks")" -eq 52

# The replay's picture once player 2's second step up is in: after the
# recording's second "up KP8".
awk '{ print } / up KP8$/ && ++n == 2 { print "shot replayed-up.png" }' "$work/session.vks" \
    >"$work/script/replay.script"
printf 'text\narena\nshot replayed.png\n' >>"$work/script/replay.script"
(cd "$work/script" && VELKARDS_DATA="$build" timeout 60 "$runner" replay.script \
    --tones tones.txt >"$work/script/out.txt" 2>"$work/script/err.txt")
check "velkards-script replays the recording" test "$?" -eq 0 -a -s "$work/script/replayed.png"
check "the replay shows exactly what the window showed at the end" \
    same_picture "$work/live.png" "$work/script/replayed.png"
check "the recording holds player 2's keypad keys" \
    test "$(grep -c ' down KP8$' "$work/session.vks")" -eq 2 -a \
    "$(grep -c ' down KPENTER$' "$work/session.vks")" -eq 2
# Below the teleporter (arena row 4), which sparkles on its own.
below_teleporter() { convert "$1" -crop 320x144+0+48 +repage "$2"; }
below_teleporter "$work/live-up.png" "$work/live-up-rows.png"
below_teleporter "$work/script/replayed-up.png" "$work/replayed-up-rows.png"
check "player 2 stepped up in the window as in the replay" \
    same_picture "$work/live-up-rows.png" "$work/replayed-up-rows.png"
# The top of fighter 2 (white) in column 38, below the teleporter: row 9 is y 80.
fighter2_top() {
    convert "$1" -crop 8x144+304+48 +repage -fill black +opaque '#FFFFFF' -trim -format '%O' \
        info: 2>/dev/null | sed 's/^+[0-9]*+\([0-9]*\).*/\1/'
}
top="$(fighter2_top "$work/live-up.png")"
check "player 2 walked from row 11 to row 9 on the keypad (top at y $((48 + ${top:-0})))" \
    test "${top:-none}" = 32
check "the replay scores the hit" has_line "$work/script/out.txt" "GIOCATORE 1: 1 <> 0 :2 GIOCATORE"
check "the replay ends on the result, as the window did" \
    has_line "$work/script/out.txt" "HA VINTO IL GIOCATORE UNO!"
# The arena's rows in the replay's print: the teleporter, the pieces back on
# their start cells beside the result's box.
arena_cells() {
    sed -n '/^#/p' "$work/script/out.txt" | awk '
        NR == 5 { printf "%s", substr($0, 39, 1) }
        NR == 11 { printf "%s", substr($0, 39, 1) }
        NR == 12 { printf "%s%s", substr($0, 2, 1), substr($0, 39, 1) }
        NR == 13 { printf "%s", substr($0, 2, 1) }'
}
check "the arena at the end: the teleporter, fighters and blades on their start cells" \
    test "$(arena_cells)" = "Tb12a"
check "the teleport was played (E17)" \
    grep -q ' 8000 ' "$work/script/tones.txt"
check "the replay plays the tones the window played" \
    same_tones "$work/live/tones.txt" "$work/script/tones.txt"

# --- the recording in the window again, at real speed
start_game "$work/replay" --replay "$work/session.vks" --tone-log "$work/replay/tones.txt"
check "velkards --replay opens its window" test -n "$window"
if [ -n "$window" ]; then
    for _ in $(seq 300); do
        grep -q 'played out' "$work/replay/game.err" 2>/dev/null && break
        sleep 0.1
    done
    sleep 1
    import -window "$window" "$work/replay.png"
    check "the window's replay says when it has played out" \
        grep -q 'the recording has played out' "$work/replay/game.err"
    check "the window's replay ends on the same screen" same_picture "$work/live.png" "$work/replay.png"
    check "the window's replay plays exactly the tones the script runner lists" \
        cmp -s "$work/replay/tones.txt" "$work/script/tones.txt"
    # The keyboard is the player's again: Space leaves the result, Esc quits.
    press space 0.8
    press Escape 0.5
    for _ in $(seq 200); do kill -0 "$game_pid" 2>/dev/null || break; sleep 0.02; done
    check "after the replay the keyboard plays: Space, Esc ends the game" \
        bash -c "! kill -0 $game_pid 2>/dev/null"
    kill_game
fi

# --- cut off while a name is typed: the replay has every key up to the kill
mkdir -p "$work/cut"
start_game "$work/cut" --record "$work/cut.vks"
check "the game opens its window to record again" test -n "$window"
if [ -n "$window" ]; then
    sleep 2
    press e 0.5; press l 0.5            # the editor's Load prompt
    for k in a b c; do press "$k" 0.2; done
    sleep 0.3
    kill_game
    { cat "$work/cut.vks"; printf 'text\n'; } >"$work/cut/replay.script"
    (cd "$work/cut" && VELKARDS_DATA="$build" timeout 60 "$runner" replay.script \
        >"$work/cut/out.txt" 2>&1)
    check "a recording cut off by SIGKILL replays up to its last key" \
        has_line "$work/cut/out.txt" "- EDITOR ARENE - LOAD: >ABC_    <       "
    check "the cut-off recording ends with a whole line" \
        test "$(tail -c 1 "$work/cut.vks" | od -An -c | tr -d ' ')" = '\n'
fi

# --- watching a recording never records over it: with every session
# recorded to the very file (the config file's [session] record), Esc during
# the replay and Esc again to quit leave it as it was
mkdir -p "$work/watch/config/velkards"
printf '[session]\nrecord = %s\n' "$work/session.vks" >"$work/watch/config/velkards/velkards.conf"
cp "$work/session.vks" "$work/before.vks"
(cd "$work/watch" && exec env XDG_CONFIG_HOME="$work/watch/config" "$game" --scale 1 \
    --replay "$work/session.vks" >"$work/watch/game.out" 2>"$work/watch/game.err") &
game_pid=$!
window="$(timeout 10 xdotool search --sync --onlyvisible --pid "$game_pid" \
    --name '^Velkards$' 2>/dev/null | head -n 1)"
check "the replay to watch opens its window" test -n "$window"
if [ -n "$window" ]; then
    sleep 0.5
    press Escape 2.5                   # stops the replay before its first key
    press Escape 0.5                   # quits on the menu
    end_game 5
    check "the replay ends with Esc (status $status)" test "$status" = 0
fi
check "the recording watched is the same file, byte for byte" cmp -s "$work/before.vks" "$work/session.vks"
check "the game says why it does not record" \
    grep -q 'not recording to .*session.vks: it is the recording being replayed' "$work/watch/game.err"

# --- cut off while a key is held: player 1 walks right on a held F until
# player 2 stops it, and the game is killed a few seconds later, F still down.
# The time marked in the recording replays the walk to where it ended.
mkdir -p "$work/held"
start_game "$work/held" --record "$work/held.vks"
check "the game opens its window to record a held key" test -n "$window"
if [ -n "$window" ]; then
    sleep 2
    press s 0.5; press Tab; press 104 0.8
    xdotool keydown f
    sleep 6.5
    import -window "$window" "$work/held.png"
    kill_game
    xdotool keyup f
    { cat "$work/held.vks"; printf 'shot replayed.png\narena\n'; } >"$work/held/replay.script"
    (cd "$work/held" && VELKARDS_DATA="$build" timeout 60 "$runner" replay.script \
        >"$work/held/out.txt" 2>&1)
    check "the recording marks the seconds after the last key" \
        test "$(awk '/ down F/ { held = 1 } held && / mark$/ { n++ } END { print n + 0 }' \
            "$work/held.vks")" -ge 5
    check "player 1 walked across until player 2 stopped it" \
        grep -qx "#$(printf '.%.0s' $(seq 36))12#" "$work/held/out.txt"
    check "the session killed with a key held replays to where it ended" \
        same_picture "$work/held.png" "$work/held/replayed.png"
fi

# --- a malformed recording is refused, with its line
printf 'time 10:00:00.000000\nat 1.000000 down A\nat 1.5 sideways A\n' >"$work/bad.vks"
(cd "$work" && "$game" --replay bad.vks >"$work/bad.out" 2>"$work/bad.err")
status=$?
check "velkards --replay refuses a malformed recording (status $status)" test "$status" -eq 2
check "velkards names its line" grep -q 'bad.vks:3: at needs key, down, up or mark' "$work/bad.err"
(cd "$work" && "$runner" bad.vks >/dev/null 2>"$work/bad-script.err")
status=$?
check "velkards-script refuses it too (status $status), naming its line" \
    grep -q 'bad.vks:3:' "$work/bad-script.err"

finish
