// SPDX-License-Identifier: GPL-3.0-or-later
#include "opponent/scene.h"

namespace computer {

// Turns the tile codes of one Sight into positions. A single row-by-row scan collects the
// teleporters and, per player, the first fighter and blade cells found, telling them apart by the
// tile ranges in playerSide. stepBetween stands apart: equal, diagonal or distant cells match no
// unit step and give noStep.
Step stepBetween(Cell a, Cell b) {
    const Step s{b.x - a.x, b.y - a.y};
    for (const Step each : steps) {
        if (s == each) return s;
    }
    return noStep;
}

Scene sceneOf(const Sight& sight) {
    Scene scene;
    scene.tiles = sight.tiles;
    for (int y = 0; y < arenaLines; ++y) {
        for (int x = 0; x < arenaColumns; ++x) {
            const std::uint8_t tile = sight.tile(x, y);
            if (tile == 2 || tile == 3) scene.teleporters.push_back({x, y});
            for (int player = 1; player <= 2; ++player) {
                const PlayerSide& side = playerSide(player);
                auto& fighter = scene.fighters[player - 1];
                // Later matches are ignored; a fighter not on the screen stays empty, its facing
                // noStep.
                if (isFighterTile(tile, side) && !fighter) {
                    fighter = Cell{x, y};
                    scene.facings[player - 1] = facingOfFighterTile(tile, side);
                }
                auto& blade = scene.blades[player - 1];
                if (isBladeTile(tile, side) && !blade) blade = Cell{x, y};
            }
        }
    }
    return scene;
}

}  // namespace computer
