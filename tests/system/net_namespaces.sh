# SPDX-License-Identifier: GPL-3.0-or-later
# Remote play across machines of its own: network namespaces this script makes
# (and removes), joined by veth pairs, each game in one of them, all showing
# their windows on the one X server. Sourced by tests/system/net_remote.sh,
# whose helpers (check, wait_for, window_of, both_show, ended) it uses.
#
#   namespace_router_checks upnp|natpmp|off
#       a home network behind a router namespace that does NAT with nftables
#       and runs Debian's miniupnpd (UPnP IGD only, NAT-PMP only, or neither):
#       the host inside asks for a port mapping, a guest outside joins through
#       it, and the mapping is gone when the host ends; with neither, the
#       host says that a guest outside cannot reach it, and none can.
#   namespace_flood_checks
#       a stranger's machine floods the host with hellos and silent
#       connections while the real guest joins from a third machine.
#
# Needs root, ip, nft and the kernel's nftables; where they are missing every
# check says so as a skip with the reason, never as a pass.

ns_prefix="vlk$$"
if_prefix="vk$$"  # interface names have 15 characters at most
ns_made=()
ns_daemons=()
namespace_skips=0

# skip_check DESCRIPTION REASON: a check that could not run here.
skip_check() {
    namespace_skips=$((namespace_skips + 1))
    echo "skip - $1 (cannot run here: $2)"
}

# Why namespaces with NAT cannot be made here, if they cannot.
namespaces_missing() {
    [ "$(id -u)" -eq 0 ] || { echo "not root"; return; }
    command -v ip >/dev/null || { echo "no ip (iproute2)"; return; }
    command -v nft >/dev/null || { echo "no nft (nftables)"; return; }
    command -v miniupnpd >/dev/null || { echo "no miniupnpd (miniupnpd-nftables)"; return; }
    local probe="$ns_prefix-probe"
    ip netns add "$probe" 2>/dev/null || { echo "ip netns add is refused"; return; }
    if ! ip netns exec "$probe" nft add table inet probe 2>/dev/null ||
        ! ip netns exec "$probe" nft add chain inet probe post \
            '{ type nat hook postrouting priority 100; }' 2>/dev/null; then
        ip netns del "$probe"
        echo "the kernel has no nftables NAT"
        return
    fi
    ip netns del "$probe"
}

make_ns() {  # make_ns NAME...
    local n
    for n in "$@"; do
        ip netns add "$ns_prefix-$n" && ns_made+=("$ns_prefix-$n")
        ip -n "$ns_prefix-$n" link set lo up
    done
}

in_ns() {  # in_ns NAME COMMAND...
    local n="$1"
    shift
    ip netns exec "$ns_prefix-$n" "$@"
}

# The end in namespace A of the cable from A to B: vkPID and their initials.
if_name() { echo "$if_prefix${1:0:1}${2:0:1}"; }

# link_ns A ADDRESS_A B ADDRESS_B: a cable between two namespaces (addresses /24).
link_ns() {
    local a="$ns_prefix-$1" b="$ns_prefix-$3" ia ib
    ia="$(if_name "$1" "$3")"
    ib="$(if_name "$3" "$1")"
    ip link add "$ia" type veth peer name "$ib"
    ip link set "$ia" netns "$a"
    ip link set "$ib" netns "$b"
    ip -n "$a" addr add "$2/24" dev "$ia"
    ip -n "$b" addr add "$4/24" dev "$ib"
    ip -n "$a" link set "$ia" up
    ip -n "$b" link set "$ib" up
}

remove_namespaces() {
    local p n
    for p in "${ns_daemons[@]}"; do kill "$p" 2>/dev/null; done
    ns_daemons=()
    for n in "${ns_made[@]}"; do
        # Only what this script started runs in its namespaces.
        for p in $(ip netns pids "$n" 2>/dev/null); do kill -9 "$p" 2>/dev/null; done
        ip netns del "$n" 2>/dev/null
    done
    ns_made=()
}

# start_ns_game NS NAME ARGUMENTS...: velkards in namespace NS, in $work/NAME;
# sets ns_pid.
start_ns_game() {
    local n="$1" name="$2"
    shift 2
    mkdir -p "$work/$name"
    (cd "$work/$name" && exec ip netns exec "$ns_prefix-$n" "$game" "$@" \
        >"$work/$name/out" 2>"$work/$name/err") &
    ns_pid=$!
    pids+=("$ns_pid")
}

seconds_now() { date +%s.%N; }
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# The router's outside address: miniupnpd takes no private or documentation
# range for one. No datagram leaves these namespaces, which have no link to the
# machine's own network.
outside_router=11.77.0.1
outside_guest=11.77.0.2

# A home network: the host's machine behind a router doing NAT, a guest outside.
make_home_network() {
    make_ns lan rtr wan
    link_ns lan 192.168.77.2 rtr 192.168.77.1
    link_ns rtr "$outside_router" wan "$outside_guest"
    ip -n "$ns_prefix-lan" route add default via 192.168.77.1
    in_ns rtr sysctl -qw net.ipv4.ip_forward=1
    local lan_if wan_if
    lan_if="$(if_name rtr lan)"
    wan_if="$(if_name rtr wan)"
    # The chains miniupnpd fills, as its own nft_init.sh lays them out, and
    # the NAT every home router does for the machines behind it.
    in_ns rtr nft -f - <<NFT
table inet miniupnpd {
    chain forward {
        type filter hook forward priority 0; policy drop;
        ct state established,related accept
        iifname "$lan_if" oifname "$wan_if" accept
        jump miniupnpd
    }
    chain miniupnpd {
    }
    chain prerouting {
        type nat hook prerouting priority -100; policy accept;
        jump prerouting_miniupnpd
    }
    chain postrouting {
        type nat hook postrouting priority 100; policy accept;
        oifname "$wan_if" masquerade
        jump postrouting_miniupnpd
    }
    chain prerouting_miniupnpd {
    }
    chain postrouting_miniupnpd {
    }
}
NFT
}

start_miniupnpd() {  # start_miniupnpd UPNP(yes|no) NATPMP(yes|no)
    mkdir -p "$work/router"
    rm -f "$work/router/pid"  # a router of an earlier check, gone: not "already running"
    cat >"$work/router/miniupnpd.conf" <<CONF
ext_ifname=$(if_name rtr wan)
listening_ip=$(if_name rtr lan)
http_port=0
enable_upnp=$1
enable_natpmp=$2
secure_mode=yes
system_uptime=yes
uuid=3d3cec3a-8cf0-11e0-98ee-001a6bd2d07b
upnp_table_name=miniupnpd
upnp_nat_table_name=miniupnpd
upnp_forward_chain=miniupnpd
upnp_nat_chain=prerouting_miniupnpd
upnp_nat_postrouting_chain=postrouting_miniupnpd
allow 1024-65535 192.168.77.0/24 1024-65535
deny 0-65535 0.0.0.0/0 0-65535
CONF
    in_ns rtr miniupnpd -f "$work/router/miniupnpd.conf" -d -P "$work/router/pid" \
        >"$work/router/log" 2>&1 &
    ns_daemons+=($!)
    wait_for grep -q -E 'Listening for NAT-PMP|HTTP listening' "$work/router/log"
}

router_forwards() {  # router_forwards PORT: miniupnpd's rule for the port is in place
    in_ns rtr nft list chain inet miniupnpd prerouting_miniupnpd 2>/dev/null | grep -q "dport $1"
}
router_forwards_nothing() {  # router_forwards_nothing PORT
    in_ns rtr nft list chain inet miniupnpd prerouting_miniupnpd >/dev/null 2>&1 &&
        ! router_forwards "$1"
}

namespace_router_checks() {
    local mode="$1" how way
    case "$mode" in
        upnp) how="behind a router with UPnP"; way="UPnP" ;;
        natpmp) how="behind a router with NAT-PMP"; way="NAT-PMP" ;;
        off) how="behind a router with UPnP and NAT-PMP off" ;;
    esac
    local missing
    missing="$(namespaces_missing)"
    if [ -n "$missing" ]; then
        skip_check "$how: a guest outside joins through the router" "$missing"
        return
    fi
    make_home_network
    case "$mode" in
        upnp) start_miniupnpd yes no ;;
        natpmp) start_miniupnpd no yes ;;
    esac
    start_ns_game lan "home-$mode" --host 24680 --tone-log "$work/home-$mode/tones"
    host_pid="$ns_pid"
    local out="$work/home-$mode/out"
    check "$how: the host gives its address in the home network first" \
        wait_for grep -q -- '--join 192.168.77.2:24680 --code' "$out"
    host_code="$(grep -m1 -- '--join' "$out" | sed -E 's/.*--code ([A-Z0-9]+).*/\1/')"
    host_window="$(window_of "$host_pid")"
    xdotool windowmove --sync "$host_window" 340 0 2>/dev/null

    if [ "$mode" = off ]; then
        check "$how: the host says a guest outside its network cannot reach it" \
            wait_for grep -q 'a guest outside it cannot reach this machine' "$out"
        check "$how: and what to do: forward the UDP port" \
            grep -q 'forward UDP port 24680 to 192.168.77.2' "$out"
        check "$how: and why no mapping was made" \
            grep -q 'UPnP: no UPnP router answered; NAT-PMP: the gateway 192.168.77.1 does not answer' "$out"
        start_ns_game wan "outside-$mode" --join "$outside_router:24680" --code "$host_code"
        guest_pid="$ns_pid"
        ended "$guest_pid"
        check "$how: a guest outside cannot join (status $status)" test "$status" = 1
        check "$how: the guest outside is told no one answered" \
            grep -q "no answer from $outside_router:24680" "$work/outside-$mode/err"
    else
        check "$how: the host says the router passes the port ($way)" \
            wait_for grep -q "the router passes UDP port 24680 of $outside_router to this machine ($way)" "$out"
        check "$how: the line for the guest outside names the router's outside address" \
            grep -q -- "--join $outside_router:24680 --code $host_code" "$out"
        check "$how: the router forwards the port" router_forwards 24680
        check "$how: the window's title shows the outside line" \
            wait_for bash -c "xdotool getwindowname '$host_window' | grep -q -- '--join $outside_router:24680'"
        start_ns_game wan "outside-$mode" --join "$outside_router:24680" --code "$host_code" \
            --tone-log "$work/outside-$mode/tones"
        guest_pid="$ns_pid"
        check "$how: the guest outside joins through the mapped port" \
            wait_for grep -q 'joined the host' "$work/outside-$mode/out"
        guest_window="$(window_of "$guest_pid")"
        xdotool windowmove --sync "$guest_window" 0 0 2>/dev/null
        check "$how: the guest outside sees the host's menu" both_show "$work/script/menu.png"
        guest_keys p
        check "$how: the guest's P opens the host's parameters" \
            both_show "$work/script/parameters.png"
    fi
    xdotool windowclose "$host_window" 2>/dev/null
    ended "$host_pid"
    check "$how: the host ends with status 0 (status $status)" test "$status" = 0
    if [ "$mode" != off ]; then
        check "$how: the mapping is taken away when the game ends" \
            wait_for router_forwards_nothing 24680
        ended "$guest_pid"
    fi
    remove_namespaces
}

namespace_flood_checks() {
    local missing
    missing="$(namespaces_missing)"
    if [ -n "$missing" ]; then
        skip_check "a flood from one machine keeps no guest out and costs the host little" "$missing"
        return
    fi
    make_ns srv atk gst
    link_ns srv 10.66.1.1 atk 10.66.1.2
    link_ns srv 10.66.2.1 gst 10.66.2.2
    start_ns_game srv flooded --host 24680 --port-mapping off
    host_pid="$ns_pid"
    wait_for grep -q -- '--join' "$work/flooded/out"
    host_code="$(grep -m1 -- '--join' "$work/flooded/out" | sed -E 's/.*--code ([A-Z0-9]+).*/\1/')"
    host_window="$(window_of "$host_pid")"
    xdotool windowmove --sync "$host_window" 340 0 2>/dev/null
    sleep 3  # the intro tune

    # The attack of the report: hellos with wrong codes seven at a time, each
    # connection opened again as soon as it is answered, and eight connections
    # that never say hello, opened again as they are sent away.
    local flood_s=10 cpu_from from to started joined
    cpu_from="$(cpu_ticks "$host_pid")"
    from="$(seconds_now)"
    in_ns atk "$build/tests/net_flood" 10.66.1.1:24680 --hellos 7 --silent 8 \
        --seconds "$flood_s" >"$work/flood.out" 2>&1 &
    local flood_pid=$!
    pids+=("$flood_pid")
    sleep 2
    started="$(seconds_now)"
    start_ns_game gst flood-guest --join 10.66.2.1:24680 --code "$host_code"
    guest_pid="$ns_pid"
    wait_for grep -q 'joined the host' "$work/flood-guest/out"
    joined="$(seconds_now)"
    check "during a flood from another machine the guest with the code joins" \
        grep -q 'joined the host' "$work/flood-guest/out"
    check "it joins within two seconds ($(awk -v a="$started" -v b="$joined" 'BEGIN { printf "%.2f", b - a }') s)" \
        awk -v a="$started" -v b="$joined" 'BEGIN { exit !(b - a < 2) }'
    guest_window="$(window_of "$guest_pid")"
    xdotool windowmove --sync "$guest_window" 0 0 2>/dev/null
    check "during the flood the guest's window shows the host's menu" \
        both_show "$work/script/menu.png"
    wait "$flood_pid"
    to="$(seconds_now)"
    local cpu
    cpu="$(awk -v t="$(($(cpu_ticks "$host_pid") - cpu_from))" -v hz="$(getconf CLK_TCK)" \
        -v a="$from" -v b="$to" 'BEGIN { printf "%.2f", 100 * t / hz / (b - a) }')"
    echo "  $(cat "$work/flood.out")"
    check "the host's CPU over the flood stays below 5 % of a core ($cpu %)" \
        awk -v c="$cpu" 'BEGIN { exit !(c < 5) }'
    check "the flood got a handful of answers ($(awk '{ print $4 }' "$work/flood.out") answers)" \
        awk '{ exit !($4 <= 15) }' "$work/flood.out"
    local lines
    lines="$(grep -c '10\.66\.1\.2' "$work/flooded/out")"
    check "the host's lines about the stranger are collapsed into counts ($lines lines)" \
        test "$lines" -le 10
    xdotool windowclose "$host_window" 2>/dev/null
    ended "$host_pid"
    ended "$guest_pid"
    check "after the flood the guest ends with its host (status $status)" test "$status" = 0
    remove_namespaces
}
