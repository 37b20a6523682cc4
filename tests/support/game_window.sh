# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced (after tests/support/xvfb.sh and checks.sh) by the scripts that
# start an installed game under Xvfb and look at its window. They set $work,
# a folder of their own, and game_pid="" before.

# start_game DIR ENV... -- COMMAND...: the command in DIR with that environment
# (and a configuration of its own, the window twice the size); sets game_pid,
# and window to the game's window (empty when none showed within 10 s).
start_game() {
    local dir="$1" environment=()
    shift
    while [ "$1" != "--" ]; do
        environment+=("$1")
        shift
    done
    shift
    (cd "$dir" && exec env XDG_CONFIG_HOME="$work/config" VELKARDS_SCALE=2 "${environment[@]}" \
        "$@" >"$work/game.out" 2>"$work/game.err") &
    game_pid=$!
    window="$(timeout 10 xdotool search --sync --onlyvisible --pid "$game_pid" \
        --name '^Velkards$' 2>/dev/null | head -n 1)"
}

keys() {  # keys XDOTOOL-KEYS...: typed into the game's window through the X server
    xdotool windowfocus --sync "$window" 2>/dev/null
    xdotool key --delay 50 "$@"
}

# shows PICTURE: within 10 s the window (twice the size) shows the script
# runner's 320 x 200 PICTURE, pixel for pixel.
shows() {
    local difference
    for _ in $(seq 100); do
        import -window "$window" "$work/window.png" 2>/dev/null &&
            convert "$work/window.png" -sample 320x200 "$work/small.png" 2>/dev/null &&
            difference="$(compare -metric AE "$work/small.png" "$1" null: 2>&1)"
        [ "$difference" = "0" ] && return 0
        sleep 0.1
    done
    echo "  the window does not show $(basename "$1") ($difference pixels differ)"
    return 1
}

# The menu takes keys once its intro tune (1.3 s from the picture) has played;
# nothing on the screen shows that moment, so this one wait is timed.
intro_tune_ends() { sleep 2; }

# has_class CLASS: the window's X11 class (WM_CLASS, both its instance and its
# class names) is CLASS, as the desktop entry's StartupWMClass says.
has_class() {
    local shown
    shown="$(xprop -id "$window" WM_CLASS 2>/dev/null)"
    [ "$shown" = "WM_CLASS(STRING) = \"$1\", \"$1\"" ] && return 0
    echo "  ${shown:-no WM_CLASS}"
    return 1
}

# menu_script DIR: the script runner's pictures of the menu, the arena editor,
# its save prompt and the editor once MINE is saved, in DIR (menu.png,
# editor.png, save.png, saved.png, and MINE.VLK). Needs $runner and $build.
menu_script() {
    mkdir -p "$1"
    cat >"$1/editor.script" <<'SCRIPT'
wait 2
shot menu.png
key E
shot editor.png
key S
shot save.png
type MINE
key ENTER
shot saved.png
SCRIPT
    (cd "$1" && VELKARDS_DATA="$build" timeout 60 "$runner" editor.script >"$1/script.out" 2>&1)
}
