#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Remote play with real games under Xvfb. On 127.0.0.1: a host and a guest
# window side by side; keys typed into the guest's window drive the host's
# menus and a whole match, and after every step both windows show the same
# picture; the guest plays the tones the host sent. A guest that leaves and one
# that comes back, one that vanishes, a wrong code, a guest of another protocol
# version, the host quitting under its guest; a watcher whose window shows the
# same and whose keys do nothing; the computer playing beside the host while
# the guest plays the other side; a whole match with a time limit through a
# bad network of our own (delay, loss, duplicates, reordering). Then between
# network namespaces (tests/system/net_namespaces.sh): a host behind a home
# router doing NAT (UPnP, NAT-PMP, neither) and a guest outside, and a flood
# from one machine while the guest joins from another.
#   tests/system/net_remote.sh [BUILD_DIR]     (default build/release)
set -uo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$here/tests/support/xvfb.sh"
checks_name="remote"
source "$here/tests/support/checks.sh"
build="$(cd "${1:-$here/build/release}" && pwd)"
game="$build/velkards"
runner="$build/velkards-script"
proxy="$build/tests/net_lossy_proxy"
probe="$build/tests/net_hello_probe"
flood="$build/tests/net_flood"
work="$(mktemp -d)"
xvfb_pid=""
pids=()

trap 'end_session "${pids[@]}"' EXIT

require_built "$game" "$runner" "$proxy" "$probe" "$flood"
# Options that cannot make a remote game end at once, before any window,
# with status 1 and a line that says what is wrong.
refused_options() {  # refused_options WORDS_EXPECTED ARGUMENTS...
    local expected="$1" status
    shift
    env -u DISPLAY "$game" "$@" >"$work/options.out" 2>"$work/options.err"
    status=$?
    [ "$status" = 1 ] && grep -q -- "$expected" "$work/options.err"
}
check "--host with --join is refused" refused_options "cannot go together" \
    --host 0 --join 127.0.0.1:1 --code ABC
check "--join without --code is refused" refused_options "needs --code" --join 127.0.0.1:1
check "a code that is no session code is refused" refused_options "not a session code" \
    --join 127.0.0.1:1 --code "A B"
check "--code without --join is refused" refused_options "is for --join" --code ABC
check "a port out of range is refused" refused_options "--host" --host 70000
check "--replay with --join is refused" refused_options "cannot go together" \
    --join 127.0.0.1:1 --code ABC --replay "$work/none.vks"
check "--join ::1 is refused as IPv6, the address named" refused_options \
    '"::1": ::1 is an IPv6 address, and remote play speaks IPv4 only' --join ::1 --code ABC
check "--join [::1]:4000 is refused the same" refused_options \
    '"\[::1\]:4000": ::1 is an IPv6 address' --join '[::1]:4000' --code ABC
check "--watch without --join is refused" refused_options "--watch is for --join" --watch

xvfb_or_finish "$work"
export VELKARDS_SCALE=1 VELKARDS_ASPECT=off VELKARDS_DATA="$build"

# wait_for COMMAND...: until it holds, for at most 10 s (a backstop only).
wait_for() {
    for _ in $(seq 200); do
        "$@" 2>/dev/null && return 0
        sleep 0.05
    done
    return 1
}

window_of() {  # window_of PID: its visible window, once it has one
    timeout 10 xdotool search --sync --onlyvisible --pid "$1" 2>/dev/null | head -n 1
}

# start_host NAME [OPTIONS...]: a host in $work/NAME, waiting on a free port of
# 127.0.0.1; sets host_pid, host_window, host_port and host_code.
start_host() {
    local name="$1"
    shift
    mkdir -p "$work/$name"
    (cd "$work/$name" && exec "$game" --host 127.0.0.1:0 --tone-log "$work/$name/tones" "$@" \
        >"$work/$name/out" 2>"$work/$name/err") &
    host_pid=$!
    pids+=("$host_pid")
    wait_for grep -q -- '--join' "$work/$name/out"
    local line
    line="$(grep -- '--join' "$work/$name/out")"
    host_port="$(sed -E 's/.*--join 127\.0\.0\.1:([0-9]+) .*/\1/' <<<"$line")"
    host_code="$(sed -E 's/.*--code ([A-Z0-9]+).*/\1/' <<<"$line")"
    host_window="$(window_of "$host_pid")"
    xdotool windowmove --sync "$host_window" 340 0 2>/dev/null
}

# start_guest NAME PORT [CODE]: a guest in $work/NAME joining 127.0.0.1:PORT;
# sets guest_pid and guest_window (empty when it did not get in).
start_guest() {
    mkdir -p "$work/$1"
    (cd "$work/$1" && exec "$game" --join "127.0.0.1:$2" --code "${3:-$host_code}" \
        --tone-log "$work/$1/tones" >"$work/$1/out" 2>"$work/$1/err") &
    guest_pid=$!
    pids+=("$guest_pid")
    guest_window=""
    wait_for grep -q 'joined the host' "$work/$1/out" || return 0
    guest_window="$(window_of "$guest_pid")"
    xdotool windowmove --sync "$guest_window" 0 0 2>/dev/null
}

# ended PID: waits up to 10 s for it to end; sets status (or "still running").
ended() {
    status="still running"
    for _ in $(seq 1000); do
        if ! kill -0 "$1" 2>/dev/null; then
            wait "$1"
            status=$?
            return
        fi
        sleep 0.01
    done
}

shot() {  # shot WINDOW FILE (no window: no picture, and import would wait for a click)
    [ -n "$1" ] && import -window "$1" "$2" 2>/dev/null
}

same_pictures() {  # same_pictures A B: same size, no pixel different
    [ "$(identify -format '%wx%h' "$1" 2>/dev/null)" = "$(identify -format '%wx%h' "$2" 2>/dev/null)" ] &&
        [ "$(compare -metric AE "$1" "$2" null: 2>&1)" = "0" ]
}

# both_show [FILE]: the two windows show the same picture (and FILE's, when
# given) within 10 s. The game draws as it goes, so the pictures are taken
# again until they agree.
both_show() {
    local expected="${1:-}"
    for _ in $(seq 100); do
        shot "$guest_window" "$work/guest.png"
        shot "$host_window" "$work/host.png"
        if same_pictures "$work/guest.png" "$work/host.png" &&
            { [ -z "$expected" ] || same_pictures "$work/guest.png" "$expected"; }; then
            return 0
        fi
        sleep 0.1
    done
    [ -n "${VELKARDS_SMOKE_KEEP:-}" ] && cp "$work/guest.png" "$work/host.png" "$work/script/"*.png \
        "$VELKARDS_SMOKE_KEEP"/
    return 1
}

guest_keys() {  # guest_keys KEY...: typed into the guest's window (keypad keys by keycode)
    xdotool windowfocus --sync "$guest_window" 2>/dev/null
    xdotool key --delay 60 "$@"
}

# Player 2's keys by keycode: by keysym xdotool may wrap a keypad key in
# NumLock taps, and the game would see NumLock instead.
kp8=80 kp4=83 kp_enter=104

# fighter2_x PICTURE [ROWS]: the left edge of fighter 2 (white) in the right
# half of the arena, in row 11 (its blade waits above it, in column 38) or in
# rows 9 to 12 with "9-12", for a fighter that walked left and up.
fighter2_x() {
    local area="160x8+160+96"
    [ "${2:-}" = 9-12 ] && area="160x32+160+80"
    convert "$1" -crop "$area" +repage -fill black +opaque '#FFFFFF' -trim -format '%O' \
        info: 2>/dev/null | sed 's/^+\([0-9]*\)+.*/\1/'
}

# both_show_arena FILE: both windows show the same picture, and its arena
# (not the line under it, whose motto is drawn from the time of day) is
# FILE's, within 10 s.
both_show_arena() {
    convert "$1" -crop 320x184+0+8 +repage "$work/expected-arena.png" 2>/dev/null
    for _ in $(seq 100); do
        shot "$guest_window" "$work/guest.png"
        shot "$host_window" "$work/host.png"
        convert "$work/guest.png" -crop 320x184+0+8 +repage "$work/guest-arena.png" 2>/dev/null
        if same_pictures "$work/guest.png" "$work/host.png" &&
            same_pictures "$work/guest-arena.png" "$work/expected-arena.png"; then
            return 0
        fi
        sleep 0.1
    done
    return 1
}

# The screens the game shows on the way, as the script runner draws them.
mkdir -p "$work/script"
cat >"$work/script/tour.script" <<'SCRIPT'
wait 3
shot menu.png
key P
shot parameters.png
key P
key P
key P
key P
key P
shot target1.png
key SPACE
key S
key TAB
key KPENTER
wait 1
shot round.png
key KP4
shot stepped.png
key D
key E
key F
key TAB
wait 4
key SPACE
wait 2
shot won.png
key SPACE
shot menu-again.png
SCRIPT
cat >"$work/script/timed.script" <<'SCRIPT'
wait 3
key P
key T
key P
key P
key P
key P
key P
shot timed.png
SCRIPT
(cd "$work/script" && timeout 60 "$runner" tour.script >/dev/null 2>&1 &&
    timeout 60 "$runner" timed.script >/dev/null 2>&1)
check "the script runner draws the tour" test -s "$work/script/menu-again.png" -a -s "$work/script/timed.png"

# play_tour: the menus and a whole match, typed into the guest's window.
play_tour() {
    local how="$1"
    guest_keys p
    check "$how: P on the guest opens the host's parameters in both windows" \
        both_show "$work/script/parameters.png"
    guest_keys p p p p p
    check "$how: the target score goes down to 1 in both windows" both_show "$work/script/target1.png"
    guest_keys space s Tab "$kp_enter"
    sleep 1
    check "$how: both players ready (keypad Enter), the round starts in both windows" \
        both_show_arena "$work/script/round.png"
    guest_keys "$kp4"
    check "$how: player 2 steps left on the keypad's 4, as the script runner draws it" \
        both_show_arena "$work/script/stepped.png"
    check "$how: fighter 2 is one cell left of its start ($(fighter2_x "$work/guest.png"))" \
        test "$(fighter2_x "$work/guest.png")" = "$(fighter2_x "$work/script/stepped.png")" -a \
        "$(fighter2_x "$work/script/round.png")" = "$(($(fighter2_x "$work/script/stepped.png") + 8))"
    guest_keys d e f Tab
    sleep 4
    # Where the falling fighter's last frame stands depends on real time.
    check "$how: fighter 1's blade hits fighter 2, in both windows alike" both_show
    guest_keys space
    sleep 2
    check "$how: the match is won, in both windows alike" both_show "$work/script/won.png"
    guest_keys space
    check "$how: back on the menu after the match, in both windows" \
        both_show "$work/script/menu-again.png"
}

# play_timed_match: a match through a bad network. A lost datagram can keep a
# guest's key down a few hundred milliseconds longer than it was held, long
# enough at times for the PC's typematic to repeat it, so the host's own
# player sets the rules (a ten-second limit, a target of 1) and the guest plays
# a match that ends whatever its keys did.
play_timed_match() {
    local how="$1"
    xdotool windowfocus --sync "$host_window" 2>/dev/null
    xdotool key --delay 60 p t p p p p p
    check "$how: the host's player sets a ten-second match, seen in both windows" \
        both_show "$work/script/timed.png"
    xdotool key --delay 60 space
    guest_keys s Tab "$kp_enter"
    sleep 1
    shot "$guest_window" "$work/timed-start.png"
    guest_keys f f d d Tab "$kp4" "$kp4" "$kp8"
    check "$how: both fighters walk and a blade flies, in both windows alike" both_show
    # A lost datagram may add a repeat: player 2 has walked left, one step or more.
    local from to
    from="$(fighter2_x "$work/timed-start.png" 9-12)"
    to="$(fighter2_x "$work/guest.png" 9-12)"
    check "$how: player 2 walked left on the keypad (x ${from:-none} to ${to:-none})" \
        test -n "$from" -a -n "$to" -a "${to:-0}" -lt "${from:-0}"
    sleep 11  # the round's ten seconds
    check "$how: the round is over, in both windows alike" both_show
    guest_keys space
    sleep 2
    check "$how: the match is over, in both windows alike" both_show
    guest_keys space
    check "$how: back on the menu after the match, in both windows" \
        both_show "$work/script/menu-again.png"
}

# same_tones HOST_LOG GUEST_LOG TOLERANCE: the tones the guest played are the
# host's, one after another as the host played them while the guest was there:
# the same frequencies and lengths in the same order, each starting within
# TOLERANCE seconds of where the host's spacing puts it. Both logs count in
# timer ticks from their own program's start.
same_tones() {
    [ -s "$1" ] && [ -s "$2" ] &&
        awk -v tol="$3" -v tick=18.2065 '
            FNR == NR { hs[NR] = $1; hf[NR] = $2; hd[NR] = $3; h = NR; next }
            { gs[FNR] = $1; gf[FNR] = $2; gd[FNR] = $3; g = FNR }
            END {
                for (k = 1; k + g - 1 <= h; k++) {
                    ok = 1
                    for (i = 0; i < g && ok; i++) {
                        d = (hs[k + i] - hs[k]) - (gs[1 + i] - gs[1]); if (d < 0) d = -d
                        if (hf[k + i] != gf[1 + i] || hd[k + i] != gd[1 + i] || d > tol * tick) ok = 0
                    }
                    if (ok) exit 0
                }
                print "  the guest'"'"'s " g " tones are not a run of the host'"'"'s " h; exit 1
            }' "$1" "$2"
}

# --- on the loopback as it is
start_host direct
check "the host prints the line its guest needs" test -n "$host_code" -a -n "$host_port"
check "the host's window title shows that line" \
    bash -c "xdotool getwindowname '$host_window' | grep -q -- '--join 127.0.0.1:$host_port --code $host_code'"
sleep 3  # the intro tune
start_guest guest1 "$host_port"
check "the guest joins with the code" test -n "$guest_window"
if [ -z "$guest_window" ]; then
    cat "$work/guest1/out" "$work/guest1/err" "$work/direct/out"
    finish
fi
check "the guest's window shows the host's menu" both_show "$work/script/menu.png"
play_tour "loopback"

# A guest leaves; a new one sees the whole screen at once.
xdotool windowclose "$guest_window" 2>/dev/null
ended "$guest_pid"
check "the guest closing its window ends it with status 0 (status $status)" test "$status" = 0
check "the host says its guest left" wait_for grep -q 'the guest left' "$work/direct/out"
cp "$work/guest1/tones" "$work/guest1.tones"
start_guest guest2 "$host_port"
check "a new guest gets the whole screen at once" both_show "$work/script/menu-again.png"

# A wrong code, another version, a second guest: refused with the reason.
mkdir -p "$work/wrong"
(cd "$work/wrong" && timeout 20 "$game" --join "127.0.0.1:$host_port" --code WRONG2 \
    >"$work/wrong/out" 2>"$work/wrong/err")
status=$?
check "a wrong code is refused with status 1 (status $status)" test "$status" = 1
check "the guest with a wrong code is told so" grep -q 'wrong session code' "$work/wrong/err"
check "the host tells of the refused guest" \
    wait_for grep -q 'refused a guest from 127.0.0.1.*wrong session code' "$work/direct/out"
answer="$("$probe" "$host_port" 99 "$host_code")"
check "a guest of protocol version 99 is told the versions ($answer)" \
    grep -qE 'refused: .*version [0-9]+, the guest 99' <<<"$answer"
answer="$("$probe" "$host_port" current "$host_code")"
check "a second guest is refused while one plays ($answer)" grep -q 'already has a guest' <<<"$answer"

# A guest that vanishes: after 5 s of silence the host takes the next.
kill -9 "$guest_pid" 2>/dev/null
wait "$guest_pid" 2>/dev/null
check "the host notices a vanished guest after 5 s" \
    bash -c "for i in \$(seq 100); do grep -q 'nothing heard for 5 s' '$work/direct/out' && exit 0; sleep 0.1; done; exit 1"
start_guest guest3 "$host_port"
check "after it the host takes a new guest" both_show "$work/script/menu-again.png"

# The host quits: its guest says so and ends with status 0.
xdotool windowclose "$host_window" 2>/dev/null
ended "$host_pid"
check "the host ends with status 0 (status $status)" test "$status" = 0
ended "$guest_pid"
check "its guest ends with status 0 (status $status)" test "$status" = 0
check "the guest says the host ended the game" grep -q 'the host ended the game' "$work/guest3/out"
check "the first guest played the tones the host sent, spaced as the host played them" \
    same_tones "$work/direct/tones" "$work/guest1.tones" 0.03

# --- watchers: they see what the players see, and their keys do nothing
start_host watched --watchers 2
sleep 3  # the intro tune
start_guest watched-player "$host_port"
check "with watchers allowed, the first guest plays" test -n "$guest_window"
mkdir -p "$work/watcher"
(cd "$work/watcher" && exec "$game" --join "127.0.0.1:$host_port" --code "$host_code" --watch \
    >"$work/watcher/out" 2>"$work/watcher/err") &
watcher_pid=$!
pids+=("$watcher_pid")
check "a guest with --watch joins to watch" wait_for grep -q 'joined the host at .* to watch' "$work/watcher/out"
watcher_window="$(window_of "$watcher_pid")"
xdotool windowmove --sync "$watcher_window" 680 0 2>/dev/null
check "the host says a watcher joined" grep -q 'a watcher joined from 127.0.0.1.*(1 of 2 watching)' "$work/watched/out"
watcher_shows() {  # watcher_shows FILE: the watcher's window shows FILE's picture
    for _ in $(seq 100); do
        shot "$watcher_window" "$work/watcher.png"
        same_pictures "$work/watcher.png" "$1" && return 0
        sleep 0.1
    done
    return 1
}
check "the watcher's window shows the host's menu" watcher_shows "$work/script/menu.png"
xdotool windowfocus --sync "$watcher_window" 2>/dev/null
xdotool key --delay 60 p
sleep 0.5
check "a P typed into the watcher's window changes nothing" both_show "$work/script/menu.png"
guest_keys p
check "the player's P opens the parameters in the host's and player's windows" \
    both_show "$work/script/parameters.png"
check "and in the watcher's window" watcher_shows "$work/script/parameters.png"
xdotool windowclose "$host_window" 2>/dev/null
ended "$host_pid"
ended "$watcher_pid"
check "the watcher ends with its host (status $status)" test "$status" = 0
check "the watcher says the host ended the game" grep -q 'the host ended the game' "$work/watcher/out"
ended "$guest_pid"

# --- the computer on the sharing side: it plays player 2 beside the host's
# window, the guest plays player 1, and a key of player 2 typed on the guest
# takes that side over, as one typed on the host would.
export VELKARDS_OPPONENT=hard
start_host computer
unset VELKARDS_OPPONENT
sleep 3  # the intro tune
start_guest computer-guest "$host_port"
check "with the computer on the host a guest joins" test -n "$guest_window"
if [ -n "$guest_window" ]; then
    guest_keys s Tab
    # Fighter 2's step sound, in what the host sent its guest: the computer walks.
    check "the computer answers and walks player 2, heard on the guest" \
        wait_for grep -qE '^[0-9.]+ 150 ' "$work/computer/tones"
    check "and the guest's window shows the host's game" both_show
    xdotool windowfocus --sync "$guest_window" 2>/dev/null
    xdotool key 80  # the keypad's 8, by its keycode
    check "the guest's keypad 8 takes player 2 back from the computer" \
        wait_for grep -q 'player 2 is yours now' "$work/computer/err"
    xdotool windowclose "$host_window" 2>/dev/null
    ended "$host_pid"
    check "the host with the computer ends with status 0 (status $status)" test "$status" = 0
    ended "$guest_pid"
fi

# --- the same through a bad network
start_host lossy
(exec "$proxy" "$host_port" --delay-ms 100 --drop 0.05 --duplicate 0.02 --reorder 0.1 \
    --seconds 240 >"$work/proxy.out" 2>"$work/proxy.err") &
proxy_pid=$!
pids+=("$proxy_pid")
wait_for grep -q '^port ' "$work/proxy.out"
proxy_port="$(awk '/^port / { print $2 }' "$work/proxy.out")"
sleep 3
start_guest lossy-guest "$proxy_port"
check "through the bad network the guest joins" test -n "$guest_window"
if [ -n "$guest_window" ]; then
    check "bad network: the guest's window shows the host's menu" both_show "$work/script/menu.png"
    play_timed_match "bad network"
    xdotool windowclose "$host_window" 2>/dev/null
    ended "$host_pid"
    ended "$guest_pid"
    check "bad network: the guest ends with the host (status $status)" test "$status" = 0
    kill "$proxy_pid" 2>/dev/null
    wait "$proxy_pid" 2>/dev/null
    sed 's/^/  /' "$work/proxy.err"
    check "bad network: the guest played the tones the host sent, in order" \
        same_tones "$work/lossy/tones" "$work/lossy-guest/tones" 1000
fi

# --- between machines of their own: network namespaces, a home router
source "$here/tests/system/net_namespaces.sh"
trap 'remove_namespaces; end_session "${pids[@]}"' EXIT
for way in upnp natpmp off; do
    namespace_router_checks "$way"
done
namespace_flood_checks
[ "$namespace_skips" -gt 0 ] && echo "remote: $namespace_skips checks skipped, as said above"

finish
