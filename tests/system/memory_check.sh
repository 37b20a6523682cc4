#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The game under valgrind's memcheck: a scripted tour of every screen (help
# pages, parameters with a load, the editor with save, load, list and new) and a
# whole match to its result. Fails on any invalid read or write, use of an
# uninitialised value, or memory leaked for good.
#   tests/system/memory_check.sh [BUILD_DIR]     (default build/release)
set -uo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$(cd "${1:-$here/build/release}" && pwd)"
runner="$build/velkards-script"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

if ! command -v valgrind >/dev/null; then
    echo "not ok - valgrind is not installed (apt-get install valgrind)"
    exit 1
fi
[ -x "$runner" ] || { echo "not ok - $runner is not built"; exit 1; }

cat >"$work/tour.txt" <<'SCRIPT'
wait 3
# help pages: two pages on, then leave
key I
key SPACE
key SPACE
text
key X
# parameters: every setting once, the target score round to 1
key P
key V
key G
key T
key A
key E
key E
key E
key E
key P
key P
key P
key P
key P
text
key SPACE
# editor: a wall, a teleporter, save, list, new, load
key E
key E
key TAB
key F
key Q
key X
key S
type TOUR
key ENTER
key I
text
key SPACE
key N
key L
type TOUR
key ENTER
arena
key L
type NOSUCH
key ENTER
key SPACE
key ENTER
key X
# parameters: load the arena just saved
key P
key L
type TOUR
key ENTER
text
key SPACE
# a whole match on it: fighter 1 takes its blade and throws it at fighter 2
key S
key TAB
key ENTER
key D
key E
key F
key TAB
wait 4
text
key SPACE
wait 2
text
key SPACE
key X
SCRIPT

cd "$work"
valgrind --quiet --error-exitcode=97 --leak-check=full \
    --show-leak-kinds=definite,indirect --errors-for-leak-kinds=definite,indirect \
    --track-origins=yes "$runner" tour.txt >"$work/out.txt" 2>"$work/valgrind.txt"
status=$?

failed=0
expect() {  # expect TEXT: the tour reached the screen that shows it
    if grep -qF -- "$1" "$work/out.txt"; then
        echo "ok - the tour showed '$1'"
    else
        echo "not ok - the tour never showed '$1'"
        failed=1
    fi
}
expect "e(X)it"
expect "PARAMETRI DI GIOCO"
expect "TOUR    .VLK"
expect "Arena TOUR"
expect "GIOCATORE DUE COLPITO!"
expect "HA VINTO IL GIOCATORE UNO!"

if [ "$status" -eq 97 ]; then
    echo "not ok - valgrind found errors:"
    cat "$work/valgrind.txt"
    failed=1
elif [ "$status" -ne 0 ]; then
    echo "not ok - the tour ended with status $status"
    cat "$work/valgrind.txt"
    failed=1
else
    echo "ok - memcheck clean over the tour and a whole match"
fi
[ "$failed" -eq 0 ] && echo "memory check: passed" || echo "memory check: failed"
exit "$failed"
