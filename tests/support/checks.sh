# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the shell test scripts. `check DESCRIPTION COMMAND...` runs COMMAND
# and prints its outcome as a TAP line; `finish` prints the closing count line,
# named by $checks_name, and ends the script with the verdict.
passed=0
failed=0

check() {
    local what="$1"
    shift
    if "$@"; then
        passed=$((passed + 1))
        echo "ok $((passed + failed)) - $what"
    else
        failed=$((failed + 1))
        echo "not ok $((passed + failed)) - $what"
    fi
}

finish() {
    echo "$checks_name: $passed passed, $failed failed"
    [ "$failed" -eq 0 ]
    exit
}

# require_built PROGRAM...: a program that is not there fails the script at once.
require_built() {
    local program missing=0
    for program in "$@"; do
        if [ ! -x "$program" ]; then
            check "$program is built" false
            missing=1
        fi
    done
    [ "$missing" -eq 0 ] || finish
}
