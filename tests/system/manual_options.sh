#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The manual page documents exactly the options `velkards --help` lists: an
# option added without its entry in the manual, or an entry left behind for an
# option that is gone, fails.
#   tests/system/manual_options.sh VELKARDS MANUAL
set -uo pipefail

game="$1"
manual="$2"

# The options of --help: the first column of its option lines ("  -h,--help").
from_help="$("$game" --help | grep -E '^ +-' | awk '{ print $1 }' | tr ',' '\n' |
    grep -E '^--?[a-z]' | sort -u)"
# The options of the manual: the tagged paragraphs of its OPTIONS section.
from_manual="$(sed -n '/^\.SH OPTIONS/,/^\.SH /p' "$manual" | grep -A1 '^\.TP' |
    grep -E '^\.B[IR]? ' | sed 's/\\-/-/g' | grep -oE '(^| )--?[a-z][a-z0-9-]*' | tr -d ' ' |
    sort -u)"

if [ -z "$from_help" ]; then
    echo "velkards --help lists no options"
    exit 1
fi
if [ "$from_help" != "$from_manual" ]; then
    echo "The options of velkards --help and of the manual page differ:"
    diff <(echo "$from_help") <(echo "$from_manual") | sed -n 's/^< /  only in --help: /p; s/^> /  only in the manual: /p'
    exit 1
fi
echo "the manual documents the $(wc -l <<<"$from_help") options of --help"
