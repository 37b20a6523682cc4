// SPDX-License-Identifier: GPL-3.0-or-later
// A match on the virtual host: the whole game started, the settings (and the
// chosen arena) put in place as the parameters screen would, then "S" pressed.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "game/match/match_state.h"
#include "hosts/virtual/virtual_host.h"
#include "support/scenario.h"

struct CellAt {
    int x = 0, y = 0;
    friend bool operator==(const CellAt&, const CellAt&) = default;
};
inline void PrintTo(const CellAt& c, std::ostream* os) {
    *os << "(" << c.x << ", " << c.y << ")";
}

// playGrid codes while a match runs.
inline constexpr std::int16_t f1 = 100, b1 = 101, f2 = 200, b2 = 201, tele = 300;

// The random() value that makes floor(value * n) + first come out as `wanted`.
inline float drawFor(int wanted, int n, int first) {
    return (static_cast<float>(wanted - first) + 0.5f) / static_cast<float>(n);
}
// The two draws that make a teleported piece land on (x, y).
inline std::vector<float> landingDraws(int x, int y) {
    return {drawFor(x, 38, 1), drawFor(y, 21, 1)};
}
// The two draws that put a random teleporter on (x, y).
inline std::vector<float> teleporterDraws(int x, int y) {
    return {drawFor(x, 36, 2), drawFor(y, 19, 2)};
}

class MatchScenario : public Scenario {
public:
    using Prepare = std::function<void(Game&)>;

    explicit MatchScenario(const Prepare& prepare = {}, Options options = {})
        : Scenario(std::move(options)) {
        if (prepare) prepare(game());
        key("S");
    }

    // Both players press fire at the start dialogue: the round runs.
    MatchScenario& startRound() {
        key("TAB");
        key("ENTER");
        return *this;
    }

    std::int16_t code(int x, int y) { return game().playGrid(x, y); }

    // The four pieces stand on their start cells, in the grid and on the screen.
    void expectPiecesOnStartCells() {
        EXPECT_EQ(code(1, 11), f1);
        EXPECT_EQ(code(1, 12), b1);
        EXPECT_EQ(code(38, 11), f2);
        EXPECT_EQ(code(38, 10), b2);
        EXPECT_EQ(cell(1, 11), '1');
        EXPECT_EQ(cell(1, 12), 'a');
        EXPECT_EQ(cell(38, 11), '2');
        EXPECT_EQ(cell(38, 10), 'b');
    }

    // Every cell holding `code`, in reading order.
    std::vector<CellAt> cellsWith(std::int16_t wanted) {
        std::vector<CellAt> found;
        for (int y = 0; y < arenaHeight; ++y) {
            for (int x = 0; x < arenaWidth; ++x) {
                if (code(x, y) == wanted) found.push_back({x, y});
            }
        }
        return found;
    }
    std::optional<CellAt> find(std::int16_t wanted) {
        const auto found = cellsWith(wanted);
        if (found.empty()) return std::nullopt;
        return found.front();
    }

    std::vector<int> frequenciesSince(std::size_t from) const {
        std::vector<int> out;
        for (const ToneTicks& t : toneTicksSince(from))
            out.push_back(t.frequency);
        return out;
    }

    // The 64 pixels of arena cell (x, y).
    std::vector<int> cellPixels(int x, int y) const {
        std::vector<int> out;
        for (int py = 8 * y + 8; py < 8 * y + 16; ++py) {
            for (int px = 8 * x; px < 8 * x + 8; ++px)
                out.push_back(pixel(px, py));
        }
        return out;
    }

    // Fighter 1 walks down onto its blade and back up: it holds the blade and
    // stands on its start cell, facing up.
    MatchScenario& player1TakesBlade() {
        keys("D", "E");
        return *this;
    }
};

// One match's working state on a bare virtual PC, for the rules that decide what
// happens within a single pass of the round loop: keys typed and deadlines
// reached at the same moment cannot be lined up from the keyboard.
struct MatchBench {
    MatchBench() : game(host), match(game) {
        game.pc.setGraphicsMode();
        match.rules = settingsInRange(game.settings);
        match.stepInterval = 0.15f;
        match.bladeRange = 39;
        for (int x = 0; x < arenaWidth; ++x) {
            game.playGrid(x, 0) = wallCell;
            game.playGrid(x, arenaHeight - 1) = wallCell;
        }
        for (int y = 0; y < arenaHeight; ++y) {
            game.playGrid(0, y) = wallCell;
            game.playGrid(arenaWidth - 1, y) = wallCell;
        }
    }

    // A fighter standing on (x, y), facing (dx, dy).
    void stand(Player p, int x, int y, int dx = 0, int dy = 0) {
        Fighter& f = match.fighters[p];
        f.x = f.oldX = static_cast<std::int16_t>(x);
        f.y = f.oldY = static_cast<std::int16_t>(y);
        f.faceDx = static_cast<std::int16_t>(dx);
        f.faceDy = static_cast<std::int16_t>(dy);
        f.tileBase = sideOf(p).startTile;
        game.playGrid(x, y) = sideOf(p).fighterCode;
    }
    // A blade on (x, y) in `state`; a flying one is due to step by (dx, dy) now.
    void blade(Player p, BladeState state, int x, int y, int dx = 0, int dy = 0) {
        Blade& b = match.blades[p];
        b.state = state;
        b.x = b.oldX = static_cast<std::int16_t>(x);
        b.y = b.oldY = static_cast<std::int16_t>(y);
        b.stepDx = static_cast<std::int16_t>(dx);
        b.stepDy = static_cast<std::int16_t>(dy);
        b.nextStepTime = 0;
        b.tileBase = sideOf(p).bladeTile;
        if (state != BladeState::held) game.playGrid(x, y) = sideOf(p).bladeCode;
    }
    // A key typed `after` seconds from now.
    void press(PcKey key, double after = 0) {
        host.keyDown(key, host.now() + after);
        host.keyUp(key, host.now() + after);
    }

    VirtualHost host;
    Game game;
    Match match;
};

// Whether `part` occurs in `all` in this order, not necessarily next to each other.
inline bool inOrder(const std::vector<int>& all, const std::vector<int>& part) {
    auto it = all.begin();
    for (int f : part) {
        it = std::find(it, all.end(), f);
        if (it == all.end()) return false;
        ++it;
    }
    return true;
}

// Whether `part` occurs in `all` as one run.
inline bool containsRun(const std::vector<int>& all, const std::vector<int>& part) {
    return std::search(all.begin(), all.end(), part.begin(), part.end()) != all.end();
}

// The tones of the effects the match plays, by frequency.
inline const std::vector<int> e04{200}, e05{500, 566}, e06{300}, e17{8000, 1440, 7000}, e18{2322},
    e19{300, 400, 1000}, e21{100}, e22{150}, e23{350, 250}, e24{250, 150}, e25{1310, 800, 300},
    e26{1010, 600, 500}, e27{500}, e28{550}, e29{79};
