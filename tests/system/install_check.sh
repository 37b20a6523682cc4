#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The game as a player or a distribution installs it: `cmake --install` into a
# prefix under DESTDIR (the game alone, the script runner only as the devel
# component), the installed game started from an unrelated directory under Xvfb
# showing exactly the menu the script runner draws, its window icon, the
# desktop entry, AppStream metadata and manual page validated; then the game
# started as the desktop entry starts it, making its arena directory with the
# sample arenas and saving an arena there; and the Debian package built by
# CPack, checked by lintian, installed and purged again.
#   tests/system/install_check.sh [BUILD_DIR]     (default build/release)
set -uo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$here/tests/support/xvfb.sh"
checks_name="install check"
source "$here/tests/support/checks.sh"
build="$(cd "${1:-$here/build/release}" && pwd)"
runner="$build/velkards-script"
work="$(mktemp -d)"
prefix=/opt/velkards
dest="$work/dest"
root="$dest$prefix"
xvfb_pid=""
game_pid=""
window=""

cleanup() {
    [ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# quiet COMMAND...: runs it; its output is shown only when it fails.
quiet() {
    local out status
    out="$("$@" 2>&1)"
    status=$?
    [ "$status" -eq 0 ] || printf '%s\n' "$out" | sed 's/^/  /'
    return "$status"
}

# --- cmake --install
quiet env DESTDIR="$dest" cmake --install "$build" --prefix "$prefix"
check "cmake --install puts everything under DESTDIR and the prefix" \
    test "$(ls "$dest")" = opt -a "$(ls "$dest/opt")" = velkards
check "the game is bin/velkards" test -x "$root/bin/velkards"
check "the script runner is not installed by default" test ! -e "$root/bin/velkards-script"
check "the data files are in share/velkards" \
    test -s "$root/share/velkards/VLKDATI.DAT" -a -s "$root/share/velkards/vlkmenu.dat"
samples_same() {
    local name
    for name in COLONNE CORRIDOI CROCE FORTEZZA ZIGZAG; do
        cmp -s "$here/arenas/$name.VLK" "$1/$name.VLK" || return 1
    done
    test "$(find "$1" -name '*.VLK' | wc -l)" = 5
}
check "the five sample arenas are in share/velkards/arenas" samples_same "$root/share/velkards/arenas"
icon_sizes() {
    local size
    for size in 16 32 48 64 128 256; do
        test "$(identify -format '%wx%h' "$root/share/icons/hicolor/${size}x${size}/apps/velkards.png" \
            2>/dev/null)" = "${size}x${size}" || return 1
    done
}
check "the icon is in the hicolor theme at 16 to 256 pixels" icon_sizes
check "the scalable icon is a well-formed SVG" \
    quiet xmllint --noout "$root/share/icons/hicolor/scalable/apps/velkards.svg"
quiet env DESTDIR="$dest" cmake --install "$build" --prefix "$prefix" --component devel
check "the devel component installs the script runner" test -x "$root/bin/velkards-script"

# --- desktop entry, metadata, manual page
entry="$(ls "$root"/share/applications/*.desktop 2>/dev/null | head -n 1)"
metainfo="$(ls "$root"/share/metainfo/*.metainfo.xml 2>/dev/null | head -n 1)"
manual="$root/share/man/man6/velkards.6.gz"
check "desktop-file-validate accepts the desktop entry" quiet desktop-file-validate "$entry"
check "the desktop entry is a game" grep -qE '^Categories=(.*;)?Game;' "$entry"
check "appstreamcli accepts the metadata" quiet appstreamcli validate --no-net "$metainfo"
check "the metadata names the desktop entry" \
    grep -q "<launchable type=\"desktop-id\">$(basename "$entry")</launchable>" "$metainfo"
# With the web page it is published on, the metadata lists the screenshots
# there; the configuration alone makes the metadata.
quiet cmake -S "$here" -B "$work/web" -G Ninja -DVELKARDS_TESTS=OFF -DVELKARDS_BENCH=OFF \
    -DVELKARDS_WEB_URL=https://127.0.0.1/velkards/
web_metainfo="$(ls "$work"/web/dist/*.metainfo.xml 2>/dev/null | head -n 1)"
check "with VELKARDS_WEB_URL appstreamcli accepts the metadata too" \
    quiet appstreamcli validate --no-net "$web_metainfo"
check "and it names the screenshots on that page" \
    grep -q '<image type="source" width="320" height="200">https://127.0.0.1/velkards/screenshots/menu.png</image>' \
    "$web_metainfo"

manual_warnings() {  # what groff and man say while formatting it, as lintian runs them
    zcat "$manual" | groff -man -t -ww -z 2>&1
    LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$manual" \
        2>&1 >/dev/null
}
check "the manual page formats without a warning" test -z "$(manual_warnings)"
check "man -l shows the manual's options" \
    sh -c "man -l '$manual' 2>/dev/null | grep -q -- '--desktop'"

# --- the installed game from an unrelated directory
xvfb_or_finish "$work"

# What the script runner draws for the same keys: the menu, the arena editor,
# its save prompt, and the editor once MINE is saved.
mkdir -p "$work/script"
cat >"$work/script/editor.script" <<'SCRIPT'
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
(cd "$work/script" && VELKARDS_DATA="$build" timeout 60 "$runner" editor.script \
    >"$work/script.out" 2>&1)
check "the script runner draws the menu and the editor" \
    test -s "$work/script/saved.png" -a -s "$work/script/MINE.VLK"

# start_game DIR ENV... -- COMMAND...: the command in DIR with that environment
# (and a configuration of its own); sets game_pid and window.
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

# The window's icon is the installed 16-pixel icon, each pixel four times over.
icon_is_installed() {
    local shown expected
    shown="$(xprop -id "$window" -notype -f _NET_WM_ICON 32c '=$0+\n' _NET_WM_ICON 2>/dev/null |
        sed 's/^_NET_WM_ICON=//; s/, /\n/g')"
    expected="$(printf '64\n64\n'
        convert "$root/share/icons/hicolor/16x16/apps/velkards.png" -sample 64x64 -depth 8 rgba:- |
            od -An -v -tu1 | tr -s ' ' '\n' | grep -v '^$' |
            awk '{ c[NR % 4] = $1 } NR % 4 == 0 { printf "%.0f\n", c[0] * 16777216 + c[1] * 65536 + c[2] * 256 + c[3] }')"
    test -n "$shown" -a "$shown" = "$expected"
}

mkdir -p "$work/elsewhere" "$work/home"
start_game "$work/elsewhere" HOME="$work/home" -- "$root/bin/velkards"
check "the installed game opens its window from an unrelated directory" test -n "$window"
if [ -z "$window" ]; then
    cat "$work/game.out" "$work/game.err"
    finish
fi
check "it shows exactly the menu the script runner draws" shows "$work/script/menu.png"
intro_tune_ends
check "its window icon is the installed icon" icon_is_installed
keys Escape
end_game 5
check "Esc ends it with status 0 (status $status)" test "$status" = 0
check "started from a terminal it makes no arena directory" \
    test ! -e "$work/home/.local" -a -z "$(ls "$work/elsewhere")"

# --- started as the desktop entry starts it: the home directory as the
# current one, the entry's own command line
read -ra command <<<"$(sed -n 's/^Exec=//p' "$entry")"
data_home="$work/data"
arenas="$data_home/velkards/arenas"
desktop_start() {
    start_game "$work/home" HOME="$work/home" XDG_DATA_HOME="$data_home" PATH="$root/bin:$PATH" \
        -- "${command[@]}"
}
desktop_start
check "the entry's command line (${command[*]}) opens the game's window" test -n "$window"
check "it shows the menu" shows "$work/script/menu.png"
intro_tune_ends
check "the first start made $arenas with the sample arenas" samples_same "$arenas"
keys e
check "E opens the editor" shows "$work/script/editor.png"
keys s
check "S asks for a name" shows "$work/script/save.png"
keys m i n e Return
check "the arena is saved" shows "$work/script/saved.png"
check "the saved arena is in the arena directory, as the script runner saved it" \
    cmp -s "$arenas/MINE.VLK" "$work/script/MINE.VLK"
check "and no arena file is in the home directory" \
    test -z "$(find "$work/home" -maxdepth 1 -iname '*.vlk')"
keys x
check "X leaves the editor for the menu" shows "$work/script/menu.png"
keys Escape
end_game 5
check "Esc ends the game with status 0 (status $status)" test "$status" = 0

# --- the entry's action: a match against the computer, started as the desktop
# starts an action
check "the desktop entry offers the action \"Play against the computer\"" \
    sh -c "grep -qx 'Actions=computer;' '$entry' && grep -qx 'Name=Play against the computer' '$entry'"
read -ra action <<<"$(sed -n '/^\[Desktop Action computer\]/,/^\[/s/^Exec=//p' "$entry")"
computer_keys() {  # within 10 s the recording holds the computer's answer and a move of its own
    for _ in $(seq 100); do
        grep -q ' down KPENTER$' "$work/computer.vks" 2>/dev/null &&
            grep -qE ' down KP[4568]$' "$work/computer.vks" && return 0
        sleep 0.1
    done
    return 1
}
start_game "$work/home" HOME="$work/home" XDG_DATA_HOME="$data_home" PATH="$root/bin:$PATH" \
    VELKARDS_RECORD="$work/computer.vks" -- "${action[@]}"
check "the action's command line (${action[*]}) opens the game's window" test -n "$window"
check "it shows the menu" shows "$work/script/menu.png"
intro_tune_ends
keys s
keys Tab
check "in a match the computer answers as player 2 and plays on the keypad" computer_keys
keys Escape
check "Esc leaves the match for the menu" shows "$work/script/menu.png"
keys Escape
end_game 5
check "and Esc there ends the game with status 0 (status $status)" test "$status" = 0

# Started again: the player's arenas stay as they are.
rm "$arenas/ZIGZAG.VLK"
echo "the player's own" >"$arenas/CROCE.VLK"
desktop_start
check "started again, it shows the menu" shows "$work/script/menu.png"
intro_tune_ends
check "and copies no sample arena again, nor over the player's" \
    test ! -e "$arenas/ZIGZAG.VLK" -a "$(cat "$arenas/CROCE.VLK")" = "the player's own"
keys Escape
end_game 5

# A file where the data directory should be: the game says which directory it
# cannot make, and starts all the same.
echo "not a directory" >"$work/data-file"
start_game "$work/home" HOME="$work/home" XDG_DATA_HOME="$work/data-file" -- \
    "$root/bin/velkards" --desktop
check "with a file in the arena directory's way it still shows the menu" \
    shows "$work/script/menu.png"
intro_tune_ends
keys Escape
end_game 5
check "and says on stderr which directory it cannot create" \
    grep -q "the arena directory $work/data-file/velkards/arenas cannot be created" "$work/game.err"

# --- the Debian package
(cd "$build" && quiet cpack -G DEB -B "$work/package")
deb="$(ls "$work"/package/velkards_*.deb 2>/dev/null | head -n 1)"
check "cpack -G DEB builds the package" test -n "$deb"
if [ -z "$deb" ]; then finish; fi
dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./|/|' >"$work/contents"
for file in /usr/games/velkards /usr/share/velkards/VLKDATI.DAT /usr/share/velkards/arenas/CROCE.VLK \
    /usr/share/man/man6/velkards.6.gz /usr/share/doc/velkards/copyright \
    /usr/share/doc/velkards/changelog.gz "/usr/share/applications/$(basename "$entry")" \
    /usr/share/icons/hicolor/256x256/apps/velkards.png "/usr/share/metainfo/$(basename "$metainfo")"; do
    check "the package holds $file" grep -qx "$file" "$work/contents"
done
check "the package holds no script runner" sh -c "! grep -q velkards-script '$work/contents'"
depends="$(dpkg-deb -f "$deb" Depends)"
depends_on_libraries() { [[ "$depends" == *libsdl2-2.0-0* && "$depends" == *libc6* ]]; }
check "its dependencies come from the libraries it links ($depends)" depends_on_libraries
dpkg-deb --fsys-tarfile "$deb" | tar -xO "./usr/share/applications/$(basename "$entry")" \
    >"$work/packaged.desktop"
check "its desktop entry starts /usr/games/velkards" \
    grep -qx 'Exec=/usr/games/velkards --desktop' "$work/packaged.desktop"
check "and so does its action against the computer" \
    grep -qx 'Exec=/usr/games/velkards --desktop --opponent normal' "$work/packaged.desktop"
lintian --no-tag-display-limit "$deb" >"$work/lintian.out" 2>/dev/null
sed 's/^/  lintian: /' "$work/lintian.out"
check "lintian finds no error" sh -c "! grep -q '^E:' '$work/lintian.out'"

# Installed into a root of its own and purged: what it installed goes, the
# player's arenas stay.
packaged="$work/root"
mkdir -p "$packaged/var/lib/dpkg/info" "$packaged/var/lib/dpkg/updates" \
    "$packaged/home/player/.local/share/velkards/arenas"
touch "$packaged/var/lib/dpkg/status"
echo "the player's own" >"$packaged/home/player/.local/share/velkards/arenas/MINE.VLK"
dpkg_root() { dpkg --root="$packaged" --log=/dev/null --force-not-root --force-depends "$@"; }
quiet dpkg_root --install "$deb"
check "dpkg installs the package" test -x "$packaged/usr/games/velkards"
quiet dpkg_root --purge velkards
check "purging it removes every file it installed" \
    test -z "$(find "$packaged/usr" -type f 2>/dev/null)"
check "and leaves the player's arenas" test -s "$packaged/home/player/.local/share/velkards/arenas/MINE.VLK"

finish
