#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The layer check itself: on a small tree with one fault of each kind it must
# fail and name every one, and on the same tree mended it must pass.
#   tests/system/layer_check_test.sh
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/src/pc" "$tree/src/game/match" "$tree/src/services" "$tree/src/opponent" "$tree/src/net"

cat >"$tree/src/pc/machine.cpp" <<'CPP'
#include "pc/machine.h"
#include <unistd.h>
#include <filesystem>
#include <cstdio>
int tick() { return std::fopen("clock", "r") != nullptr; }
int seen() { return pc.open("name") + Files::rename(1); }  // members are not the system
const char* text = "getenv(HOME) in a string is no call";
CPP
cat >"$tree/src/game/match/round.cpp" <<'CPP'
#include "game/game.h"
#include "hosts/sdl/sdl_host.h"
#include <SDL.h>
void wait() { std::this_thread::yield(); }
CPP
cat >"$tree/src/services/settings.cpp" <<'CPP'
#include <unistd.h>
#include "enet/enet.h"
CPP
cat >"$tree/src/opponent/opponent.cpp" <<'CPP'
#include "opponent/opponent.h"
#include "pc/host.h"
#include "game/match/match_state.h"
#include <SDL.h>
CPP
cat >"$tree/src/net/share_link.cpp" <<'CPP'
#include "net/share_link.h"
#include "services/changed_rows.h"
#include "hosts/sdl/sdl_host.h"
#include <emscripten.h>
#include <enet/enet.h>
CPP

status=0
out="$(bash "$here/tests/system/layer_check.sh" "$tree")" && status=1
for expected in 'src/pc/machine.cpp:2: includes <unistd.h>' 'src/pc/machine.cpp:3: includes <filesystem>' \
    'src/pc/machine.cpp:5: calls the system: std::fopen(' \
    'src/game/match/round.cpp:2: includes "hosts/sdl/sdl_host.h"' \
    'src/game/match/round.cpp:3: includes <SDL.h>' 'src/game/match/round.cpp:4: uses std::this_thread' \
    'src/services/settings.cpp:2: #include "enet/enet.h"' \
    'src/opponent/opponent.cpp:3: #include "game/match/match_state.h": src/opponent may include only' \
    'src/opponent/opponent.cpp:4: #include <SDL.h>: src/opponent may not include' \
    'src/net/share_link.cpp:3: #include "hosts/sdl/sdl_host.h": src/net may include only' \
    'src/net/share_link.cpp:4: #include <emscripten.h>: src/net may not include' 'layer check: 11 faults'; do
    grep -qF "$expected" <<<"$out" || { echo "not named: $expected"; status=1; }
done
[ "$status" -eq 0 ] || printf '%s\n' "$out"

# Mended, the same tree passes: the system header in services is allowed.
sed -i '/unistd\|filesystem\|fopen/d' "$tree/src/pc/machine.cpp"
sed -i '/hosts\/sdl\|SDL.h\|this_thread/d' "$tree/src/game/match/round.cpp"
sed -i '/enet/d' "$tree/src/services/settings.cpp"
sed -i '/game\/\|SDL/d' "$tree/src/opponent/opponent.cpp"
sed -i '/hosts\/\|emscripten/d' "$tree/src/net/share_link.cpp"
bash "$here/tests/system/layer_check.sh" "$tree" >/dev/null || { echo "the mended tree fails"; status=1; }
exit "$status"
