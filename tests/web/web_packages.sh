#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The package lists every command installs from (tools/packages.sh): ./web on a
# fresh machine builds the native game first, so it must install every package
# ./play does; and none of them may ask Debian for npm where an npm command is
# already there (Debian's npm conflicts with the one Node.js packages from
# elsewhere bring), while ./test asks for it where there is none.
#   bash tests/web/web_packages.sh
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
checks_name="packages"
source "$here/tests/support/checks.sh"

# The packages a script asks ensure_packages for: its own ensure_packages
# lines, run against the shared lists with a PATH of `bin` only (so with the
# lists' `command -v npm` guard seeing what `bin` holds).
asked_for() {
    local script="$1" bin="$2" lines
    lines="$(awk '/^ *ensure_packages "/ { on = 1 } on { print } on && !/\\$/ { on = 0 }' "$script" |
        sed 's/ || exit 1//')"
    PATH="$bin" /bin/bash -c '
        set -u
        source "$1/tools/packages.sh"
        ensure_packages() { printf "%s\n" "$@"; }
        eval "$2"' _ "$here" "$lines"
}

bare="$(mktemp -d)"
with_npm="$(mktemp -d)"
trap 'rm -rf "$bare" "$with_npm"' EXIT
for tool in sed cat; do ln -s "$(command -v "$tool")" "$bare/$tool"; ln -s "$(command -v "$tool")" "$with_npm/$tool"; done
printf '#!/bin/sh\nexit 0\n' >"$with_npm/npm"
chmod +x "$with_npm/npm"

for script in play web test bench/web.sh; do
    check "$script installs through tools/packages.sh" test -n "$(asked_for "$here/$script" "$bare")"
done

missing_from_web() {
    local missing
    missing="$(comm -23 <(asked_for "$here/play" "$bare" | sort -u) \
        <(asked_for "$here/web" "$bare" | sort -u))"
    [ -z "$missing" ] || echo "  ./web lacks: $missing"
    [ -z "$missing" ]
}
check "./web installs every package the native build needs (./play's)" missing_from_web

for script in web test bench/web.sh; do
    check "$script asks for no npm where one is there" \
        bash -c '! grep -qx npm <<<"$1"' _ "$(asked_for "$here/$script" "$with_npm")"
done
check "./test asks for npm where none is there" \
    grep -qx npm <<<"$(asked_for "$here/test" "$bare")"

finish
