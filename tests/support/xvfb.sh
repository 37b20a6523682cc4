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
