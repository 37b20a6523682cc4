#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Remote play measured from outside, a host and its guest on one machine under
# Xvfb, talking over 127.0.0.1, driven through the X server with xdotool:
#   - bytes per second from host to guest over a whole three-point match
#     (average and busiest second, with UDP and IP headers; goal < 10 KB/s)
#   - key pressed on the guest to the frame that answers it, shown on the guest
#     (goal < 5 ms plus the round trip)
#   - CPU of host and guest while nothing happens (goal < 1 % of a core each)
#   - the host's CPU and upload over the same match with 0, 1, 10 and 50
#     watchers (bench/net_watchers, one link each, as N machines would have)
#   - the host's CPU while a stranger at 127.0.0.2 floods it with hellos and
#     silent connections, and while it sprays 20,000 datagrams a second
#   bench/net_play.sh [BUILD_DIR]     (default build/release)
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$here/tests/support/xvfb.sh"
build="$(realpath -m "${1:-$here/build/release}")"
game="$build/velkards"
ninja -C "$build" velkards net_watchers net_flood >/dev/null
work="$(mktemp -d)"
xvfb_pid=""
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; [ -n "$xvfb_pid" ] && kill $xvfb_pid 2>/dev/null; rm -rf "$work"' EXIT
start_xvfb "$work" || { echo "Xvfb did not start"; exit 1; }
export VELKARDS_SCALE=2 VELKARDS_DATA="$build"

window_of() { timeout 10 xdotool search --sync --onlyvisible --pid "$1" 2>/dev/null | head -n 1; }
keys() {  # keys WINDOW KEY...
    local w="$1"
    shift
    xdotool windowfocus --sync "$w"
    xdotool key --delay 60 "$@"
}
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
now() { date +%s.%N; }
hz="$(getconf CLK_TCK)"
percent() {  # percent TICKS FROM TO: CPU of a core over the seconds between
    awk -v t="$1" -v a="$2" -v b="$3" -v hz="$hz" 'BEGIN { printf "%.2f", 100 * t / hz / (b - a) }'
}

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores"
(cd "$work" && exec "$game" --host 127.0.0.1:0 --watchers 50 --traffic-log "$work/traffic" \
    >"$work/host.out" 2>/dev/null) &
host_pid=$!
pids+=("$host_pid")
for _ in $(seq 100); do grep -q -- '--join' "$work/host.out" && break; sleep 0.1; done
read -r _ _ address _ code <<<"$(grep -- '--join' "$work/host.out" | head -n 1)"
host_window="$(window_of "$host_pid")"
xdotool windowmove --sync "$host_window" 0 0
sleep 3
keys "$host_window" p p p p p p p p space  # the host sets a three-point match

join() {  # join NAME [OPTIONS...]: sets guest_pid and guest_window
    local name="$1"
    shift
    (cd "$work" && exec "$game" --join "$address" --code "$code" "$@" >"$work/$name.out" 2>/dev/null) &
    guest_pid=$!
    pids+=("$guest_pid")
    guest_window="$(window_of "$guest_pid")"
    xdotool windowmove --sync "$guest_window" 0 420
}

play_match() {  # from the menu, three points played from the guest's window, back to the menu
    keys "$guest_window" s
    for _ in 1 2 3; do
        keys "$guest_window" Tab Return
        sleep 1
        keys "$guest_window" d e f Tab
        sleep 4
        keys "$guest_window" space
        sleep 2
    done
    keys "$guest_window" space
    sleep 0.5
}

echo
echo "== Host to guest over a whole three-point match (goal < 10 KB/s on average)"
join match --traffic-log "$work/guest-traffic"
play_match
xdotool windowclose "$guest_window"
wait "$guest_pid" || true
for _ in $(seq 50); do [ -s "$work/traffic" ] && break; sleep 0.1; done
awk '{ printf "%.1f s with the guest, as it received it: %d bytes in %d datagrams (with headers %d bytes): %.2f KB/s on average, busiest second %.2f KB/s\n",
       $2, $4, $6, $8, $8 / $2 / 1000, $10 / 1000 }' "$work/guest-traffic"
awk '{ printf "the host counted %d bytes of messages for that guest alone (busiest second %.2f KB/s)\n", $4, $6 / 1000 }' "$work/traffic"

echo
echo "== The host's CPU and upload over a three-point match with watchers"
join watched --traffic-log "$work/watched-traffic"
for watchers in 0 1 10 50; do
    if [ "$watchers" -gt 0 ]; then
        # Each from an address of its own (127.0.1.N), as N machines would be.
        "$build/bench/net_watchers" "$address" "$code" "$watchers" 28 >"$work/watchers.out" &
        watch_pid=$!
        pids+=("$watch_pid")
        sleep 2  # all of them in
    fi
    from="$(now)"
    cpu_from="$(ticks "$host_pid")"
    play_match
    to="$(now)"
    cpu="$(percent "$(($(ticks "$host_pid") - cpu_from))" "$from" "$to")"
    if [ "$watchers" -gt 0 ]; then
        wait "$watch_pid"
        read -r _ _ _ joined _ watch_s _ watch_bytes <"$work/watchers.out"
    else
        joined=0 watch_s=1 watch_bytes=0
    fi
    awk -v n="$watchers" -v j="$joined" -v cpu="$cpu" -v wb="$watch_bytes" -v ws="$watch_s" \
        -v a="$from" -v b="$to" 'BEGIN {
        up = (n > 0) ? wb / ws / 1000 : 0
        each = (n > 0) ? up / n : 0
        printf "%2d watchers (%d joined): host CPU %s %% of a core over %.1f s; upload to the watchers %.1f KB/s (%.2f KB/s each)\n",
               n, j, cpu, b - a, up, each }'
done
xdotool windowclose "$guest_window"
wait "$guest_pid" || true
awk '{ printf "   (the player guest received %.2f KB/s on average over those matches)\n", $8 / $2 / 1000 }' \
    "$work/watched-traffic"

echo
echo "== Key on the guest to the frame that answers it, on the guest, over the loopback (goal < 5 ms + round trip)"
join latency --latency-log "$work/latency"
keys "$guest_window" p  # the parameters screen: each P changes the target score
sleep 0.5
for _ in $(seq 30); do
    keys "$guest_window" p
    sleep 0.25
done
sort -n "$work/latency" | awk '{ t[NR] = $1 } END {
    printf "%d keys: min %.2f ms, median %.2f ms, 90th percentile %.2f ms, max %.2f ms\n",
           NR, t[1], t[int((NR + 1) / 2)], t[int(NR * 0.9 + 0.5)], t[NR] }'

echo
echo "== CPU while nothing happens, on the parameters screen (goal < 1 % of a core each)"
sleep 1
seconds=20
host_from="$(ticks "$host_pid")"
guest_from="$(ticks "$guest_pid")"
sleep "$seconds"
awk -v h="$(($(ticks "$host_pid") - host_from))" -v g="$(($(ticks "$guest_pid") - guest_from))" \
    -v s="$seconds" -v hz="$hz" 'BEGIN {
    printf "host %.2f %%, guest %.2f %% of a core over %d s\n", 100 * h / hz / s, 100 * g / hz / s, s }'

echo
echo "== The host's CPU under a stranger's flood from 127.0.0.2, its guest on the parameters screen (goal: a few percent)"
flood_for() {  # flood_for WHAT ARGUMENTS...
    local what="$1" from to cpu_from
    shift
    from="$(now)"
    cpu_from="$(ticks "$host_pid")"
    "$build/tests/net_flood" "${address}" --from 127.0.0.2 --seconds 20 "$@" >"$work/flood.out"
    to="$(now)"
    echo "$what: host $(percent "$(($(ticks "$host_pid") - cpu_from))" "$from" "$to") % of a core over 20 s ($(cat "$work/flood.out"))"
}
flood_for "hellos with wrong codes 7 at a time and 8 silent connections" --hellos 7 --silent 8
sleep 25  # the stranger's wait runs out
flood_for "20,000 datagrams a second that would each open a connection" --raw 20000
grep -c '127\.0\.0\.2' "$work/host.out" | sed 's/^/lines the host printed about the stranger: /'
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores"
