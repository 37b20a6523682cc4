#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package, built as Debian builds it: the files a fresh clone has
# are copied into a folder of their own (the tree itself stays as it is), an
# upstream tarball is made of them, and `dpkg-buildpackage -us -uc` builds the
# source package and the binary package, running the tests. The source package
# is then unpacked elsewhere and built again, under another path, time zone,
# locale and umask: every package of the two builds must be byte for byte the
# same. lintian --pedantic (the experimental tags too) must say nothing on the
# source or the binary packages, hardening-check must pass on the program, and
# the files must carry the changelog's date. Installed into a root of its own,
# the packaged game shows its menu under Xvfb with the app id as its window's
# class, makes a player's arena directory from its samples, and purging the
# package leaves that directory alone.
#   tests/system/debian_package_check.sh [BUILD_DIR]     (default build/release;
#   its script runner draws the menu the packaged game must show)
set -uo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$here/tests/support/xvfb.sh"
checks_name="debian package"
source "$here/tests/support/checks.sh"
source "$here/tests/support/game_window.sh"
build="$(cd "${1:-$here/build/release}" && pwd)"
runner="$build/velkards-script"
app_id=io.github.velkards.Velkards
work="$(mktemp -d)"
# Run as root, some tests become an ordinary user to meet permission faults;
# that user must reach the build tree.
chmod 755 "$work"
xvfb_pid=""
game_pid=""
window=""
# At most 8 jobs: the machine is shared.
jobs="$(nproc 2>/dev/null || echo 2)"
[ "$jobs" -gt 8 ] && jobs=8

trap 'end_session "$game_pid"' EXIT

require_built "$runner"

changelog="$here/debian/changelog"
version="$(dpkg-parsechangelog -l "$changelog" -S Version)"
upstream="${version%-*}"
epoch="$(dpkg-parsechangelog -l "$changelog" -S Timestamp)"
arch="$(dpkg-architecture -q DEB_HOST_ARCH)"
check "debian/changelog is version 1.0.0-1 ($version)" test "$version" = 1.0.0-1
check "its version is the project's, as dist/changelog has it" \
    grep -q "^velkards ($upstream) " "$here/dist/changelog"

# Debian builds with what debian/control asks for: the libraries and tools of
# the game's build, GoogleTest for the tests (not the benchmarks, which the
# package leaves out), debhelper.
source "$here/tools/packages.sh"
build_depends="$(sed -n '/^Build-Depends:/,/^Standards-Version:/p' "$here/debian/control")"
asks_for_build_packages() {
    local package missing=0
    for package in "${build_packages[@]}" debhelper-compat; do
        case "$package" in
        g++ | libbenchmark-dev) continue ;;  # build-essential's; the benchmarks'
        pkg-config) package=pkgconf ;;       # what Debian's pkg-config is now
        esac
        grep -qE "(^|[ ,:])$package( |,|$)" <<<"$build_depends" ||
            { echo "  Build-Depends lacks $package"; missing=1; }
    done
    return "$missing"
}
check "debian/control's Build-Depends has every build package" asks_for_build_packages

# The tree as a fresh clone has it: the files git knows and the new ones it
# does not ignore, as they are now; without git, everything but the builds.
copy_tree() {
    mkdir -p "$1"
    if git -C "$here" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        (cd "$here" && git ls-files -z --cached --others --exclude-standard |
            while IFS= read -r -d '' file; do
                [ -e "$file" ] || [ -L "$file" ] && printf '%s\0' "$file"
            done | xargs -0 cp -P --parents -t "$1")
    else
        (cd "$here" && tar --exclude='./build*' -cf - .) | (cd "$1" && tar -xf -)
    fi
}
tree_state() { git -C "$here" status --porcelain --untracked-files=all 2>/dev/null; }
before="$(tree_state)"

one="$work/one"
source_dir="$one/velkards-$upstream"
copy_tree "$source_dir"
# The upstream tarball, without debian/ (that is the Debian tarball's), the
# same bytes whenever it is made from the same files.
(cd "$one" && tar --sort=name --mtime="@$epoch" --owner=0 --group=0 --numeric-owner \
    --exclude="velkards-$upstream/debian" -cf - "velkards-$upstream" |
    gzip -n -9 >"velkards_$upstream.orig.tar.gz")

echo "# building the packages (tests included), a minute or two"
(cd "$source_dir" && DEB_BUILD_OPTIONS="parallel=$jobs" dpkg-buildpackage -us -uc) \
    >"$work/build-one.log" 2>&1
built=$?
check "dpkg-buildpackage -us -uc builds the packages from a clean tree" test "$built" = 0
if [ "$built" != 0 ]; then
    tail -n 40 "$work/build-one.log" | sed 's/^/  /'
    finish
fi
check "it ran the tests ($(grep -oE '[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' \
    "$work/build-one.log" | tail -n 1))" \
    grep -qE '100% tests passed, 0 tests failed out of [0-9]+' "$work/build-one.log"
check "it leaves the tree it was built from as it was" test "$(tree_state)" = "$before"
dsc="$one/velkards_$version.dsc"
deb="$one/velkards_${version}_$arch.deb"
changes="$one/velkards_${version}_$arch.changes"
check "the source package is the .dsc, the upstream and the Debian tarballs" \
    test -s "$dsc" -a -s "$one/velkards_$version.debian.tar.xz"
check "the binary package is velkards_${version}_$arch.deb" test -s "$deb"

# The source package alone, unpacked under another path, built in another
# time zone, locale and umask (the tests are not built again).
two="$work/two/elsewhere/deeper"
mkdir -p "$two"
cp "$dsc" "$one/velkards_$upstream.orig.tar.gz" "$one/velkards_$version.debian.tar.xz" "$two/"
(cd "$two" && dpkg-source -x "velkards_$version.dsc" "velkards-$upstream") >"$work/unpack.log" 2>&1
check "dpkg-source -x unpacks the source package" test -d "$two/velkards-$upstream/debian"
echo "# building them again from the source package"
(cd "$two/velkards-$upstream" && umask 0002 && TZ=Pacific/Kiritimati LC_ALL=C.UTF-8 \
    DEB_BUILD_OPTIONS="parallel=$jobs nocheck" dpkg-buildpackage -us -uc) \
    >"$work/build-two.log" 2>&1
check "the source package builds again" test $? = 0

same_packages() {
    local package differ=0 count=0
    for package in "$one"/*.deb "$one/velkards_$version.debian.tar.xz" "$dsc"; do
        count=$((count + 1))
        if ! cmp -s "$package" "$two/$(basename "$package")"; then
            echo "  $(basename "$package") differs"
            diff <(dpkg-deb -c "$package" 2>&1) <(dpkg-deb -c "$two/$(basename "$package")" 2>&1) |
                head -n 10 | sed 's/^/    /'
            differ=1
        fi
    done
    [ "$count" -ge 4 ] && [ "$differ" = 0 ]
}
check "the two builds are byte for byte the same ($(cd "$one" && echo *.deb))" same_packages

# --- lintian, hardening, what the package holds
lintian --pedantic --display-experimental --tag-display-limit 0 "$changes" \
    >"$work/lintian.out" 2>/dev/null
grep -E '^[A-Z]: ' "$work/lintian.out" | sed 's/^/  lintian: /'
check "lintian --pedantic says nothing on the source and binary packages" \
    test -z "$(grep -E '^[A-Z]: ' "$work/lintian.out")"
lintian --pedantic --display-experimental --show-overrides --tag-display-limit 0 "$changes" \
    2>/dev/null | grep -E '^O: ' >"$work/overrides.out"
explained() {  # every override lintian used has its reason written above it
    local file
    for file in "$here/debian/source/lintian-overrides" "$here/debian/velkards.lintian-overrides"; do
        awk '/^[^#]/ && NF && previous !~ /^#/ { print FILENAME ": " $0; bad = 1 }
             { previous = $0 } END { exit bad }' "$file" || return 1
    done
    test -s "$work/overrides.out"
}
check "each override lintian used ($(wc -l <"$work/overrides.out")) says why" explained

root="$work/root"
mkdir -p "$root"
dpkg-deb -x "$deb" "$root"
program="$root/usr/games/velkards"
check "the game is /usr/games/velkards" test -x "$program"
# Control-flow protection marks a program only when every object linked into
# it is built for it, the C library's start files too. Where even an empty
# program built with -fcf-protection gets no mark (Debian 12: its glibc start
# files have none), no program can have one, and hardening-check is told so.
cf_mark_possible() {
    printf 'int main() { return 0; }\n' >"$work/empty.cpp"
    c++ -fcf-protection -o "$work/empty" "$work/empty.cpp" 2>/dev/null &&
        readelf -n "$work/empty" | grep -q 'x86 feature: IBT, SHSTK'
}
hardening=()
if ! cf_mark_possible; then
    hardening=(--nocfprotection)
    echo "# this system's C library leaves no program a control-flow protection mark:"
    echo "# hardening-check --nocfprotection"
fi
hardening-check "${hardening[@]}" "$program" >"$work/hardening.out" 2>&1
hardened=$?
sed 's/^/  /' "$work/hardening.out"
check "hardening-check passes on it" test "$hardened" = 0
check "built with stack clash protection too" grep -q 'Stack clash protection: yes' "$work/hardening.out"
check "it is stripped, without a .comment section" \
    sh -c "! readelf -S --wide '$program' | grep -qE '\\.comment|\\.symtab'"
newest_file_time() {
    dpkg-deb --fsys-tarfile "$deb" | tar -tv --full-time | awk '{ print $4 "T" $5 }' |
        sort | tail -n 1
}
check "no file in it is newer than the changelog's date ($(date -u -d "@$epoch" +%FT%T))" \
    test "$(newest_file_time)" = "$(date -u -d "@$epoch" +%F)T$(date -u -d "@$epoch" +%T)"
holds_files() {
    local file missing=0
    for file in usr/share/velkards/VLKDATI.DAT usr/share/velkards/vlkmenu.dat \
        usr/share/velkards/samples/COLONNE.VLK usr/share/velkards/samples/ZIGZAG.VLK \
        usr/share/doc/velkards/copyright usr/share/doc/velkards/changelog.gz \
        usr/share/doc/velkards/changelog.Debian.gz usr/share/doc/velkards/README.md.gz \
        usr/share/man/man6/velkards.6.gz "usr/share/applications/$app_id.desktop" \
        "usr/share/metainfo/$app_id.metainfo.xml" "usr/share/icons/hicolor/48x48/apps/$app_id.png"; do
        [ -s "$root/$file" ] || { echo "  no $file"; missing=1; }
    done
    return "$missing"
}
check "it holds the data, samples, documents, entry, metadata and icons" holds_files
check "its copyright file is debian/copyright" \
    cmp -s "$root/usr/share/doc/velkards/copyright" "$here/debian/copyright"
entry="$root/usr/share/applications/$app_id.desktop"
check "its desktop entry validates" desktop-file-validate "$entry"
check "and starts /usr/games/velkards by its full path, its action against the computer too" \
    test "$(grep '^Exec=' "$entry")" = "Exec=/usr/games/velkards --desktop
Exec=/usr/games/velkards --desktop --opponent normal"
check "its metadata validates" \
    sh -c "appstreamcli validate --no-net '$root/usr/share/metainfo/$app_id.metainfo.xml' >/dev/null"

# --- installed into a root of its own, played, purged
xvfb_or_finish "$work"
menu_script "$work/script"
check "the script runner draws the menu" test -s "$work/script/menu.png"

installed="$work/installed"
player="$installed/home/player"
mkdir -p "$installed/var/lib/dpkg/info" "$installed/var/lib/dpkg/updates" "$player"
touch "$installed/var/lib/dpkg/status"
dpkg_root() { dpkg --root="$installed" --log=/dev/null --force-not-root --force-depends "$@"; }
dpkg_root --install "$deb" >"$work/dpkg.out" 2>&1
check "dpkg installs the package" test -x "$installed/usr/games/velkards"
start_game "$player" HOME="$player" XDG_DATA_HOME= -- "$installed/usr/games/velkards" --desktop
check "the packaged game opens its window" test -n "$window"
check "it shows the menu" shows "$work/script/menu.png"
intro_tune_ends
check "its window's class is the app id" has_class "$app_id"
check "started as from the desktop, it made the player's arenas from /usr/share/velkards/samples" \
    test "$(ls "$player/.local/share/velkards/arenas" 2>/dev/null | wc -l)" = 5
keys Escape
end_game 5
check "Esc ends it with status 0 (status $status)" test "$status" = 0
echo "the player's own" >"$player/.local/share/velkards/arenas/MINE.VLK"
dpkg_root --purge velkards >>"$work/dpkg.out" 2>&1
check "purging it removes every file it installed" \
    test -z "$(find "$installed/usr" -type f 2>/dev/null)"
check "and leaves the player's arenas" \
    test "$(ls "$player/.local/share/velkards/arenas" | wc -l)" = 6

finish
