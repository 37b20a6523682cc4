#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The game as a player installs it with CMake: `cmake --install` into a prefix
# under DESTDIR (the game alone, the script runner only as the devel
# component), the desktop entry naming the program by its full path, the icons
# and metadata named after the app id, all validated with the manual page;
# the installed game started from an unrelated directory under Xvfb, showing
# exactly the menu the script runner draws, with its icon and the app id as
# its window's class. Then a new player's install into ~/.local: the entry's
# command starts the game with the install's bin off PATH, the arena directory
# is made from the samples, a reinstall keeps the player's edited and deleted
# samples as they are, and uninstalling with the manifest leaves the player's
# arenas. Last, the quick local package CPack makes, checked by lintian. (The
# Debian package proper is tests/system/debian_package_check.sh.)
#   tests/system/install_check.sh [BUILD_DIR]     (default build/release)
set -uo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$here/tests/support/xvfb.sh"
checks_name="install check"
source "$here/tests/support/checks.sh"
source "$here/tests/support/game_window.sh"
build="$(cd "${1:-$here/build/release}" && pwd)"
runner="$build/velkards-script"
app_id=io.github.velkards.Velkards
work="$(mktemp -d)"
prefix=/opt/velkards
dest="$work/dest"
root="$dest$prefix"
xvfb_pid=""
game_pid=""
window=""

trap 'end_session "$game_pid"' EXIT

require_built "$build/velkards" "$runner"

# quiet COMMAND...: runs it; its output is shown only when it fails.
quiet() {
    local out status
    out="$("$@" 2>&1)"
    status=$?
    [ "$status" -eq 0 ] || printf '%s\n' "$out" | sed 's/^/  /'
    return "$status"
}

# exec_words ENTRY: the words of the first Exec line of ENTRY's [Desktop Entry]
# group into the array `words`, read as a desktop reads them: the string's
# escapes, then %% as %, then the quoting.
exec_words() {
    local value
    value="$(sed -n '/^\[Desktop Entry\]/,/^\[/s/^Exec=//p' "$1" | head -n 1)"
    value="${value//\\\\/\\}"
    value="${value//%%/%}"
    eval "words=($value)"
}

# every_exec_runs PROGRAM ENTRY: each Exec line of ENTRY (the actions' too)
# starts PROGRAM by its full path.
every_exec_runs() {
    local line ok=0
    while IFS= read -r line; do
        if [[ "$line" != "Exec=$1 "* && "$line" != "Exec=$1" ]]; then
            echo "  $line"
            ok=1
        fi
    done < <(grep '^Exec=' "$2")
    [ -n "$(grep '^Exec=' "$2")" ] && return "$ok"
}

# holds FILE TEXT...: FILE has each TEXT in one of its lines.
holds() {
    local file="$1" text
    shift
    for text in "$@"; do
        grep -qF -- "$text" "$file" || { echo "  $(basename "$file") lacks $text"; return 1; }
    done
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
check "the five sample arenas are in share/velkards/samples" samples_same "$root/share/velkards/samples"
check "and nothing is in share/velkards/arenas, the desktop's arena directory under ~/.local" \
    test ! -e "$root/share/velkards/arenas"
icon_sizes() {
    local size
    for size in 16 32 48 64 128 256; do
        test "$(identify -format '%wx%h' "$root/share/icons/hicolor/${size}x${size}/apps/$app_id.png" \
            2>/dev/null)" = "${size}x${size}" || return 1
    done
}
check "the icon is in the hicolor theme at 16 to 256 pixels, named after the app id" icon_sizes
check "the scalable icon is a well-formed SVG" \
    quiet xmllint --noout "$root/share/icons/hicolor/scalable/apps/$app_id.svg"
check "no icon has another name" \
    test -z "$(find "$root/share/icons" -type f ! -name "$app_id.*")"
check "the README is in the doc folder, as the manual says" \
    sh -c "zcat '$root/share/doc/velkards/README.md.gz' | cmp -s - '$here/README.md'"
check "the copyright file is the Debian package's" \
    cmp -s "$root/share/doc/velkards/copyright" "$here/debian/copyright"
quiet env DESTDIR="$dest" cmake --install "$build" --prefix "$prefix" --component devel
check "the devel component installs the script runner" test -x "$root/bin/velkards-script"

# The README's Installing part names every package the build needs.
source "$here/tools/packages.sh"
readme_lists_build_packages() {
    local listed package missing=0
    listed="$(sed -n '/^## Installing/,/^## /p' "$here/README.md" |
        sed -n '/sudo apt-get install/,/^```/p')"
    for package in "${build_packages[@]}"; do
        grep -qw -- "$package" <<<"$listed" || { echo "  the README lacks $package"; missing=1; }
    done
    return "$missing"
}
check "the README's Installing part lists the build packages" readme_lists_build_packages

# --- desktop entry, metadata, manual page
entry="$root/share/applications/$app_id.desktop"
metainfo="$root/share/metainfo/$app_id.metainfo.xml"
manual="$root/share/man/man6/velkards.6.gz"
check "the desktop entry is named after the app id" test -s "$entry"
check "desktop-file-validate accepts the desktop entry" quiet desktop-file-validate "$entry"
check "the desktop entry is a game" grep -qE '^Categories=(.*;)?Game;' "$entry"
check "every Exec line names the program by its installed path, without DESTDIR" \
    every_exec_runs "$prefix/bin/velkards" "$entry"
check "its icon is the app id" grep -qx "Icon=$app_id" "$entry"
check "its StartupWMClass is the app id" grep -qx "StartupWMClass=$app_id" "$entry"
check "appstreamcli accepts the metadata" quiet appstreamcli validate --no-net "$metainfo"
check "the metadata names the desktop entry and the icon" \
    holds "$metainfo" "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" \
    "<icon type=\"stock\">$app_id</icon>"
check "it gives the licence and the keyboard and gamepad as controls" \
    holds "$metainfo" '<project_license>GPL-3.0-or-later</project_license>' \
    '<control>keyboard</control>' '<control>gamepad</control>'

# A prefix with characters an Exec line must quote: the entry still validates
# and reads back as that path.
odd_prefix="$work/odd/my \$games%\"quoted\""
quiet cmake --install "$build" --prefix "$odd_prefix"
odd_entry="$odd_prefix/share/applications/$app_id.desktop"
check "with blanks, quotes, \$ and % in the prefix the entry validates" \
    quiet desktop-file-validate "$odd_entry"
exec_words "$odd_entry"
check "and its Exec line reads back as the program's path (${words[0]:-nothing})" \
    test "${words[0]:-}" = "$odd_prefix/bin/velkards" -a "${words[1]:-}" = "--desktop"
rm -rf "$work/odd"

# An entry with desktop actions: every action's Exec line gets the full path
# too (a bare "Exec=velkards" as well), and nothing else is touched.
mkdir -p "$work/actions"
cat >"$work/actions/$app_id.desktop" <<'ENTRY'
[Desktop Entry]
Type=Application
Name=Velkards
Exec=velkards --desktop
Icon=io.github.velkards.Velkards
Categories=Game;ActionGame;
Actions=plain;other;

[Desktop Action plain]
Name=Plain
Exec=velkards

[Desktop Action other]
Name=Other
Exec=velkards --desktop --arenas Giochi
X-Velkards-Exec=velkards
ENTRY
DESTDIR="$work/actions/dest" quiet cmake -Dvelkards_entry="$work/actions/$app_id.desktop"     -Dvelkards_bindir=games -Dvelkards_datadir=share     -DCMAKE_INSTALL_PREFIX=/usr -P "$here/dist/install_desktop_entry.cmake"
actions_entry="$work/actions/dest/usr/share/applications/$app_id.desktop"
actions_written() {
    test "$(grep -c '^Exec=' "$actions_entry")" = 3 &&
        grep -qx 'Exec=/usr/games/velkards --desktop' "$actions_entry" &&
        grep -qx 'Exec=/usr/games/velkards' "$actions_entry" &&
        grep -qx 'Exec=/usr/games/velkards --desktop --arenas Giochi' "$actions_entry" &&
        grep -qx 'X-Velkards-Exec=velkards' "$actions_entry"
}
check "an entry's actions get the full path in their Exec lines too" actions_written
check "and the entry with its actions validates" quiet desktop-file-validate "$actions_entry"

# With the web page it is published on (and a bug tracker), the metadata lists
# them and the screenshots there; the configuration alone makes the metadata.
quiet cmake -S "$here" -B "$work/web" -G Ninja -DVELKARDS_TESTS=OFF -DVELKARDS_BENCH=OFF \
    -DVELKARDS_WEB_URL=https://127.0.0.1/velkards/ \
    -DVELKARDS_BUGTRACKER_URL=https://127.0.0.1/velkards/faults
web_metainfo="$work/web/dist/$app_id.metainfo.xml"
check "with VELKARDS_WEB_URL and VELKARDS_BUGTRACKER_URL appstreamcli accepts the metadata too" \
    quiet appstreamcli validate --no-net "$web_metainfo"
check "and it names the screenshots on that page at 960 x 600" \
    grep -q '<image type="source" width="960" height="600">https://127.0.0.1/velkards/screenshots/menu.png</image>' \
    "$web_metainfo"
check "and the home page and the bug tracker" \
    holds "$web_metainfo" '<url type="homepage">https://127.0.0.1/velkards</url>' \
    '<url type="bugtracker">https://127.0.0.1/velkards/faults</url>'
rm -rf "$work/web"
# The screenshots themselves, drawn as the build draws them for that page.
mkdir -p "$work/screenshots"
cp "$here/arenas/CROCE.VLK" "$work/screenshots/"
(cd "$work/screenshots" && VELKARDS_DATA="$build" timeout 60 "$runner" \
    "$here/dist/screenshots.script" >/dev/null 2>&1)
screenshot_sizes() {
    test "$(identify -format '%wx%h' "$work/screenshots/menu.png" 2>/dev/null)" = 960x600 -a \
        "$(identify -format '%wx%h' "$work/screenshots/match.png" 2>/dev/null)" = 960x600
}
check "the screenshots are drawn at 960 x 600" screenshot_sizes

manual_warnings() {  # what groff and man say while formatting it, as lintian runs them
    zcat "$manual" | groff -man -t -ww -z 2>&1
    LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$manual" \
        2>&1 >/dev/null
}
check "the manual page formats without a warning" test -z "$(manual_warnings)"
man -l "$manual" 2>/dev/null >"$work/manual.txt"
manual_names() {
    local word missing=0
    for word in --desktop VELKARDS_RECORD VELKARDS_REPLAY Gamepads 'Guide.*Pause' \
        'A +Tab +Enter \(keypad\)' /usr/share/doc/velkards README.md.gz; do
        grep -qE -- "$word" "$work/manual.txt" || { echo "  the manual lacks $word"; missing=1; }
    done
    return "$missing"
}
check "man -l shows the options, the pads' defaults, VELKARDS_RECORD and _REPLAY, the README" \
    manual_names
check "the manual points to no developer tool nor the source tree" \
    sh -c "! grep -qiE 'velkards-script|source tree' '$work/manual.txt'"

# --- the installed game from an unrelated directory
xvfb_or_finish "$work"

menu_script "$work/script"
check "the script runner draws the menu and the editor" \
    test -s "$work/script/saved.png" -a -s "$work/script/MINE.VLK"

# The window's icon is the installed 16-pixel icon, each pixel four times over.
icon_is_installed() {
    local shown expected
    shown="$(xprop -id "$window" -notype -f _NET_WM_ICON 32c '=$0+\n' _NET_WM_ICON 2>/dev/null |
        sed 's/^_NET_WM_ICON=//; s/, /\n/g')"
    expected="$(printf '64\n64\n'
        convert "$root/share/icons/hicolor/16x16/apps/$app_id.png" -sample 64x64 -depth 8 rgba:- |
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
check "its window's class is the app id, as the entry's StartupWMClass" has_class "$app_id"
keys Escape
end_game 5
check "Esc ends it with status 0 (status $status)" test "$status" = 0
check "started from a terminal it makes no arena directory" \
    test ! -e "$work/home/.local" -a -z "$(ls "$work/elsewhere")"

# A player's own class for the window wins over the app id.
start_game "$work/elsewhere" HOME="$work/home" SDL_VIDEO_X11_WMCLASS=mine -- "$root/bin/velkards"
check "SDL_VIDEO_X11_WMCLASS names another class" has_class mine
keys Escape
end_game 5

# --- a new player's install into ~/.local, started as the desktop starts it:
# the home directory as the current one, the entry's own command line, and a
# PATH without ~/.local/bin (it is added only at the next login).
home="$work/player"
local_prefix="$home/.local"
mkdir -p "$home"
quiet cmake --install "$build" --prefix "$local_prefix"
manifest="$build/install_manifest.txt"
local_entry="$local_prefix/share/applications/$app_id.desktop"
arenas="$local_prefix/share/velkards/arenas"
exec_words "$local_entry"
command=("${words[@]}")
desktop_start() {
    start_game "$home" HOME="$home" XDG_DATA_HOME= PATH=/usr/bin:/bin -- "${command[@]}"
}
desktop_start
check "the entry's command line (${command[*]}) opens the game's window, its bin off PATH" \
    test -n "$window"
check "it shows the menu" shows "$work/script/menu.png"
intro_tune_ends
check "the first start made ~/.local/share/velkards/arenas with the sample arenas" \
    samples_same "$arenas"
keys e
check "E opens the editor" shows "$work/script/editor.png"
keys s
check "S asks for a name" shows "$work/script/save.png"
keys m i n e Return
check "the arena is saved" shows "$work/script/saved.png"
check "the saved arena is in the arena directory, as the script runner saved it" \
    cmp -s "$arenas/MINE.VLK" "$work/script/MINE.VLK"
check "and no arena file is in the home directory" \
    test -z "$(find "$home" -maxdepth 1 -iname '*.vlk')"
keys x
check "X leaves the editor for the menu" shows "$work/script/menu.png"
keys Escape
end_game 5
check "Esc ends the game with status 0 (status $status)" test "$status" = 0

# --- the entry's action: a match against the computer, started as the desktop
# starts an action
check "the desktop entry offers the action \"Play against the computer\"" \
    sh -c "grep -qx 'Actions=computer;' '$local_entry' && grep -qx 'Name=Play against the computer' '$local_entry'"
# The words of the action's Exec line, read as exec_words reads the entry's.
action_words() {
    local value
    value="$(sed -n '/^\[Desktop Action computer\]/,/^\[/s/^Exec=//p' "$1" | head -n 1)"
    value="${value//\\\\/\\}"
    value="${value//%%/%}"
    eval "action=($value)"
}
action_words "$local_entry"
computer_keys() {  # within 10 s the recording holds the computer's answer and a move of its own
    for _ in $(seq 100); do
        grep -q ' down KPENTER$' "$work/computer.vks" 2>/dev/null &&
            grep -qE ' down KP[4568]$' "$work/computer.vks" && return 0
        sleep 0.1
    done
    return 1
}
start_game "$home" HOME="$home" XDG_DATA_HOME= PATH=/usr/bin:/bin VELKARDS_RECORD="$work/computer.vks" \
    -- "${action[@]}"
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

# The player edits one sample and deletes another; installing again (an
# update, say) leaves both as the player had them.
rm "$arenas/ZIGZAG.VLK"
echo "the player's own" >"$arenas/CROCE.VLK"
quiet cmake --install "$build" --prefix "$local_prefix"
players_arenas_kept() {
    test ! -e "$arenas/ZIGZAG.VLK" -a "$(cat "$arenas/CROCE.VLK")" = "the player's own" &&
        cmp -s "$arenas/MINE.VLK" "$work/script/MINE.VLK" &&
        test "$(find "$arenas" -type f | wc -l)" = 5
}
check "a reinstall brings back no deleted sample and overwrites no edited one" players_arenas_kept
desktop_start
check "started again, it shows the menu" shows "$work/script/menu.png"
intro_tune_ends
check "and copies no sample arena again, nor over the player's" players_arenas_kept
keys Escape
end_game 5

# The usual uninstall of a CMake install takes what it installed, and only that.
check "the install manifest lists none of the player's arenas" \
    sh -c "! grep -q '/velkards/arenas/' '$manifest'"
(cd "$build" && xargs rm <"$manifest")
check "xargs rm < install_manifest.txt removes every installed file" \
    test -z "$(find "$local_prefix" -type f ! -path "$arenas/*")"
check "and leaves the player's arenas" players_arenas_kept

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

# --- the quick local package: cpack -G DEB in the build tree
(cd "$build" && quiet cpack -G DEB -B "$work/package")
deb="$(ls "$work"/package/velkards_*.deb 2>/dev/null | head -n 1)"
check "cpack -G DEB builds the package" test -n "$deb"
if [ -z "$deb" ]; then finish; fi
dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./|/|' >"$work/contents"
for file in /usr/games/velkards /usr/share/velkards/VLKDATI.DAT /usr/share/velkards/samples/CROCE.VLK \
    /usr/share/man/man6/velkards.6.gz /usr/share/doc/velkards/copyright \
    /usr/share/doc/velkards/changelog.gz "/usr/share/applications/$app_id.desktop" \
    "/usr/share/icons/hicolor/256x256/apps/$app_id.png" "/usr/share/metainfo/$app_id.metainfo.xml"; do
    check "the package holds $file" grep -qx "$file" "$work/contents"
done
check "the package holds no script runner" sh -c "! grep -q velkards-script '$work/contents'"
depends="$(dpkg-deb -f "$deb" Depends)"
depends_on_libraries() { [[ "$depends" == *libsdl2-2.0-0* && "$depends" == *libc6* ]]; }
check "its dependencies come from the libraries it links ($depends)" depends_on_libraries
dpkg-deb --fsys-tarfile "$deb" | tar -xO "./usr/share/applications/$app_id.desktop" \
    >"$work/packaged.desktop"
check "its desktop entry starts /usr/games/velkards" every_exec_runs /usr/games/velkards \
    "$work/packaged.desktop"
lintian --tag-display-limit 0 "$deb" >"$work/lintian.out" 2>/dev/null
sed 's/^/  lintian: /' "$work/lintian.out"
check "lintian finds no error" sh -c "! grep -q '^E:' '$work/lintian.out'"

finish
