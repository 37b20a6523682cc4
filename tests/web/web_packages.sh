#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# ./web on a fresh machine builds the native game first, so it must install
# every Debian package ./play does; and none of ./web, ./test and bench/web.sh
# may ask Debian for npm where an npm command is already there (Debian's npm
# conflicts with the one Node.js packages from elsewhere bring).
#   bash tests/web/web_packages.sh
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
checks_name="packages"
source "$here/tests/support/checks.sh"

# The packages a script asks for, its list evaluated as the script does (so
# with its `command -v npm` guard), with a PATH of `bin` only.
asked_for() {
    local script="$1" bin="$2"
    PATH="$bin" /bin/bash -c '
        set -u
        eval "$(sed -n "/^packages=(/,/)/p; /packages+=(/p" "$1")"
        printf "%s\n" "${packages[@]}"' _ "$script"
}

bare="$(mktemp -d)"
with_npm="$(mktemp -d)"
trap 'rm -rf "$bare" "$with_npm"' EXIT
for tool in sed cat; do ln -s "$(command -v "$tool")" "$bare/$tool"; ln -s "$(command -v "$tool")" "$with_npm/$tool"; done
printf '#!/bin/sh\nexit 0\n' >"$with_npm/npm"
chmod +x "$with_npm/npm"

missing_from_web() {
    local missing
    missing="$(comm -23 <(asked_for "$here/play" "$bare" | sort -u) \
        <(asked_for "$here/web" "$bare" | sort -u))"
    [ -z "$missing" ] || echo "  ./web lacks: $missing"
    [ -z "$missing" ]
}
check "./web installs every package the native build needs (./play's)" missing_from_web

for script in web test bench/web.sh; do
    [ -f "$here/$script" ] || continue
    grep -q '^packages=(' "$here/$script" || continue
    check "$script asks for no npm where one is there" \
        bash -c '! grep -qx npm <<<"$1"' _ "$(asked_for "$here/$script" "$with_npm")"
done
check "./test asks for npm where none is there" \
    grep -qx npm <<<"$(asked_for "$here/test" "$bare")"

finish
