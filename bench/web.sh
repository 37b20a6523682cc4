#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The browser page's figures: builds it (./web --build), installs the pinned
# DevTools client and Lighthouse into build/web-test, measures in Debian's
# headless Chromium with no network but the loopback.
#   bash bench/web.sh         the figures (bench/web_page.js)
#   bash bench/web.sh trace   where a touch's time goes (bench/web_touch_trace.js)
set -euo pipefail
case "${1:-}" in
    "") script=bench/web_page.js ;;
    trace) script=bench/web_touch_trace.js ;;
    *)
        echo "usage: bash bench/web.sh [trace]" >&2
        exit 2
        ;;
esac
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
source "$here/tools/packages.sh"
# Besides what ./web installs: the browser and the DevTools client.
ensure_packages "${browser_packages[@]}" || exit 1
./web --build
client="$here/build/web-test"
mkdir -p "$client"
cp tests/web/package.json tests/web/package-lock.json "$client/"
(cd "$client" && npm ci --no-audit --no-fund --loglevel=error)
NODE_PATH="$client/node_modules" bash tests/web/offline.sh node "$script" build/web
