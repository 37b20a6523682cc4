#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Both players' key-to-game delay through the project's lossy proxy
# (tests/net_lossy_proxy), both sides in one process over real ENet sockets on
# the loopback (bench/net_delay):
#   - at a round trip of 50 and 200 ms, with equal delay off and on
#   - at 200 ms and 5 % loss, keys sent once on ENet's reliable channel (as
#     the first protocol did) and keys sent again until seen (as now)
# The delay is from the press (the local host's key event, or the joining
# side's sendKey) to the moment the game takes the key from the tee.
#   bench/net_fairness.sh [BUILD_DIR]     (default build/release)
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(realpath -m "${1:-$here/build/release}")"
ninja -C "$build" net_delay net_lossy_proxy >/dev/null
delay="$build/bench/net_delay"

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores"
echo
echo "== Equal delay (200 key events each, 100 ms apart)"
for rtt in 50 200; do
    for mode in off on; do
        "$delay" --round-trip-ms "$rtt" --equal-delay "$mode" --presses 200 2>/dev/null
    done
done
echo
echo "== 5 % loss each way at a round trip of 200 ms (400 key events each, 100 ms apart)"
"$delay" --round-trip-ms 200 --drop 0.05 --presses 400 --keys-once 2>/dev/null
"$delay" --round-trip-ms 200 --drop 0.05 --presses 400 2>/dev/null
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores"
