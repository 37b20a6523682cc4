#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What each layer may include, checked on the sources. The emulated PC (src/pc)
# and the game (src/game) are standard C++ that touches nothing outside the
# program: no header of the system, SDL, ENet or emscripten, none of the
# standard library's own ways out (files, threads, the clock, the terminal
# streams), and no call that reaches the system by name. What the hosts share
# (src/services) may use the system but knows no host and no network. The
# computer player (src/opponent) sees only what a person sees: it includes the
# emulated PC's types and what the hosts share, never the game, a host or the
# network. Every fault is printed as FILE:LINE: what, and the status is 1.
#   tests/system/layer_check.sh [SOURCE_ROOT]     (default: this tree)
set -uo pipefail
root="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"
cd "$root" || exit 2

# The C++20 standard headers a layer without the system may use. <filesystem>,
# <fstream>, <iostream>, <thread>, <mutex>, <future>, <condition_variable>,
# <chrono>, <ctime> and <csignal> are missing on purpose: files, time, threads,
# signals and the terminal come through the Host.
pure_headers="algorithm any array atomic bit bitset cassert cctype cerrno cfloat charconv
cinttypes climits cmath compare concepts cstddef cstdint cstdio cstdlib cstring deque
exception functional initializer_list iterator limits list map memory new numbers numeric
optional queue random ranges ratio set span stdexcept string string_view system_error
tuple type_traits unordered_map unordered_set utility variant vector version"

# Calls that reach the system by name, whatever header brought them.
call_names='(fopen|freopen|tmpfile|remove|rename|getenv|setenv|putenv|system|popen|exit|_Exit|quick_exit|atexit|signal|raise|time|clock|open|close|read|write|unlink|stat|fstat|lstat|mkdir)[[:space:]]*\('
system_calls="(^|[^A-Za-z_0-9:.>]|std::|[^A-Za-z_0-9]::)$call_names"
pure_list=" $(echo $pure_headers) "

faults=0
fault() {
    echo "$1"
    faults=$((faults + 1))
}

# check_layer DIR QUOTED_PREFIXES...: DIR's files include only pure headers and
# files under the given prefixes, and call nothing of the system.
check_layer() {
    local dir="$1"
    shift
    local prefixes=("$@") file line number text code header allowed p
    [ -d "$dir" ] || return 0
    while IFS= read -r file; do
        number=0
        while IFS= read -r line; do
            number=$((number + 1))
            text="${line%%//*}"
            if [[ "$text" =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<([^>]+)\> ]]; then
                header="${BASH_REMATCH[1]}"
                [[ "$pure_list" == *" $header "* ]] ||
                    fault "$file:$number: includes <$header>, which $dir may not use"
            elif [[ "$text" =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]]; then
                header="${BASH_REMATCH[1]}"
                allowed=0
                for p in "${prefixes[@]}"; do
                    [[ "$header" == "$p"* ]] && allowed=1
                done
                [ "$allowed" -eq 1 ] ||
                    fault "$file:$number: includes \"$header\", outside what $dir may use (${prefixes[*]})"
            elif [[ "$text" =~ std::filesystem|std::this_thread|std::chrono ]]; then
                fault "$file:$number: uses ${BASH_REMATCH[0]}, which $dir may not use"
            # Only a line that names a call at all is looked at closely.
            elif [[ "$text" =~ $call_names ]] &&
                code="$(sed -E 's/"([^"\\]|\\.)*"//g' <<<"$text")" && grep -qE "$system_calls" <<<"$code"; then
                fault "$file:$number: calls the system: $(grep -oE "$system_calls" <<<"$code" | head -n 1 | sed -E 's/^[^A-Za-z_:]*//')"
            fi
        done <"$file"
    done < <(find "$dir" -type f \( -name '*.cpp' -o -name '*.h' \) | sort)
}

check_layer src/pc pc/
check_layer src/game pc/ game/

# refuse DIR PATTERN WHAT: every include in DIR's files that PATTERN matches
# (after "#include") is a fault.
refuse() {
    local file number line
    while IFS=: read -r file number line; do
        fault "$file:$number: $line: $3"
    done < <(grep -nE "#[[:space:]]*include[[:space:]]*$2" -r "$1" 2>/dev/null)
}

# only_from DIR FOLDERS WHAT: DIR's files include ours ("...") only from
# FOLDERS (an alternation: pc|services).
only_from() {
    local file number line
    while IFS=: read -r file number line; do
        fault "$file:$number: $line: $3"
    done < <(grep -nE '#[[:space:]]*include[[:space:]]*"' -r "$1" 2>/dev/null |
        grep -vE "#[[:space:]]*include[[:space:]]*\"($2)/")
}

# What the hosts share knows no host and no network.
refuse src/services '[<"](hosts/|net/|SDL|enet/|emscripten)' \
    "src/services may not include a host or the network"

# The computer player reads the screen and presses keys; it knows nothing of
# the game's own code.
only_from src/opponent 'pc|services|opponent' \
    "src/opponent may include only pc/, services/ and opponent/"
refuse src/opponent '<(SDL|enet/|emscripten)' "src/opponent may not include a host or the network"

# Remote play carries frames, tones and keys between machines; it knows no
# host of its own and nothing of the game.
only_from src/net 'pc|services|net' "src/net may include only pc/, services/ and net/"
refuse src/net '<(SDL|emscripten)' "src/net may not include SDL or emscripten"

if [ "$faults" -gt 0 ]; then
    echo "layer check: $faults faults"
    exit 1
fi
echo "layer check: every layer includes only what it may"
