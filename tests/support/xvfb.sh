# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the scripts that need an X server of their own.
#
# start_xvfb WORKDIR: starts Xvfb on a free display it picks itself (it tells the
# number on fd 3), exports DISPLAY and sets xvfb_pid. Fails when no display came
# up within 10 s; Xvfb's output is in WORKDIR/xvfb.log.
start_xvfb() {
    local work="$1"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" \
        >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do
        [ -s "$work/display" ] && break
        sleep 0.1
    done
    [ -s "$work/display" ] || return 1
    export DISPLAY=":$(head -n 1 "$work/display")"
}

# end_game [SECONDS]: waits up to SECONDS (default 2) for the game started as
# $game_pid to end; sets status to its exit status, or to "still running" after
# killing it.
end_game() {
    local tries=$((${1:-2} * 100))
    status="still running"
    for _ in $(seq "$tries"); do
        if ! kill -0 "$game_pid" 2>/dev/null; then
            wait "$game_pid"
            status=$?
            break
        fi
        sleep 0.01
    done
    if [ "$status" = "still running" ]; then
        kill -9 "$game_pid" 2>/dev/null
        wait "$game_pid" 2>/dev/null
    fi
    game_pid=""
}

# xvfb_or_finish WORKDIR: start_xvfb, or (with tests/support/checks.sh sourced)
# a failed check with Xvfb's own words and the end of the script.
xvfb_or_finish() {
    start_xvfb "$1" && return 0
    cat "$1/xvfb.log"
    check "Xvfb starts" false
    finish
}

# end_session [PID...]: the end of a script that ran under its own Xvfb: stops
# the programs still running (PID...), then Xvfb, and removes $work.
end_session() {
    local pid
    for pid in "$@"; do
        [ -n "$pid" ] && kill "$pid" 2>/dev/null
    done
    [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
