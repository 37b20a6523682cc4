#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The browser page's figures: builds it (./web --build), installs the pinned
# DevTools client into build/web-test, measures in Debian's headless Chromium.
#   bash bench/web.sh
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
# Besides what ./web installs: the browser, and npm for the DevTools client
# (Node.js from elsewhere often brings its own, which Debian's conflicts with).
packages=(chromium)
command -v npm >/dev/null 2>&1 || packages+=(npm)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "Missing Debian packages. Install them with:" >&2
        echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
        exit 1
    fi
    apt-get update >&2
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}" >&2
fi
./web --build
client="$here/build/web-test"
mkdir -p "$client"
cp tests/web/package.json tests/web/package-lock.json "$client/"
(cd "$client" && npm ci --no-audit --no-fund --loglevel=error)
NODE_PATH="$client/node_modules" node bench/web_page.js build/web
