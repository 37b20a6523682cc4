# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian packages each of ./play, ./test, ./web and bench/web.sh needs, and the one way
# they are installed: as root they are installed, otherwise the apt-get command
# to run is printed. Sourced by those scripts.

# To build the game and its tests.
build_packages=(cmake ninja-build g++ pkg-config libsdl2-dev libpng-dev zlib1g-dev
                libinih-dev libcli11-dev libenet-dev libminiupnpc-dev libnatpmp-dev
                libgtest-dev libbenchmark-dev)
# To build the browser page (after the native build, which makes its data files).
web_packages=(emscripten node-acorn nodejs python3)
# To drive the page in a browser (tests and measurements): Chromium, npm for
# the DevTools client and Lighthouse, and ip for the tests' network of their
# own. Node.js from elsewhere often brings its own npm, which Debian's npm
# conflicts with.
browser_packages=(chromium iproute2)
command -v npm >/dev/null 2>&1 || browser_packages+=(npm)
# To measure the game at rest beside the floor and DOSBox (bench/at_rest.sh).
bench_packages=(dosbox linux-perf)
# To run every other stage of ./test (debhelper builds the Debian package,
# devscripts has hardening-check; the remote stage's routers are network
# namespaces with nftables and miniupnpd).
test_packages=(xvfb xauth xdotool imagemagick sox clang libclang-rt-14-dev valgrind
               desktop-file-utils appstream lintian groff man-db dpkg-dev x11-utils
               libxml2-utils file debhelper devscripts iproute2 nftables
               miniupnpd-nftables)

# ensure_packages PACKAGE...: installs those missing (as root), or says how to;
# fails when any is still missing.
ensure_packages() {
    local missing=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' ||
            missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -eq 0 ]; then
        echo "Installing: ${missing[*]}" >&2
        apt-get update >&2 &&
            DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
                "${missing[@]}" </dev/null >&2
    else
        echo "Missing Debian packages. Install them with:" >&2
        echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
        return 1
    fi
}
