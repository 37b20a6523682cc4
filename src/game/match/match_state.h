// SPDX-License-Identifier: GPL-3.0-or-later
// The match's records and its working state for one call of playMatch, and the
// steps the match procedure is made of.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "game/arena/arena_rules.h"
#include "game/arena/tiles.h"
#include "game/game.h"
#include "pc/key_codes.h"

// Cell codes of playGrid while a match runs.
inline constexpr std::int16_t fighter1Code = 100;
inline constexpr std::int16_t blade1Code = 101;
inline constexpr std::int16_t fighter2Code = 200;
inline constexpr std::int16_t blade2Code = 201;
inline constexpr std::int16_t teleporterCode = 300;

struct Cell {
    std::int16_t x, y;
};

enum class RoundOutcome { fighter1Hit, fighter2Hit, timeUp };

enum class BladeState : std::int16_t { lying = 0, held = 1, guided = 2, free = 3 };

struct Fighter {
    std::int16_t x = 0, y = 0;
    std::int16_t oldX = 0, oldY = 0;  // where it was last drawn
    std::int16_t faceDx = 0, faceDy = 0;
    std::int16_t moveDx = 0, moveDy = 0;  // this pass's move request
    std::int16_t walkFrame = 0;
    std::int16_t tileBase = 0;
};

struct Blade {
    BladeState state = BladeState::lying;
    std::int16_t x = 0, y = 0;
    std::int16_t oldX = 0, oldY = 0;  // where it is drawn
    std::int16_t stepDx = 0, stepDy = 0;
    std::int16_t frame = 0, altFrame = 0;
    float nextFrameTime = 0;
    float nextStepTime = 0;
    std::int16_t tileBase = 0;
};

enum Player : int { player1 = 0, player2 = 1 };
constexpr Player opponent(Player p) {
    return p == player1 ? player2 : player1;
}

using Effect = void (*)(Machine&);

// What tells the two players' fighters and blades apart.
struct Side {
    std::int16_t fighterCode;
    std::int16_t bladeCode;
    std::int16_t opponentCode;    // the fighter this side's blade strikes
    std::int16_t otherBladeCode;  // walking into it is a hit on this side's fighter
    std::int16_t startX, startY, startTile;
    std::int16_t bladeStartX, bladeStartY, bladeTile;
    Effect stepEffect;
    Effect takeEffect;  // the blade comes back into its owner's hand
    Effect throwEffect;
    Effect releaseEffect;  // the blade leaves its owner's control
    std::int16_t throwFrame, throwAltFrame;
    RoundOutcome hitOnFighter;  // this side's fighter is struck
    RoundOutcome strike;        // this side's blade strikes the other fighter
    int burstColour;
};

const Side& sideOf(Player p);

// Everything the match works with for one call; zero on entry.
struct Match {
    explicit Match(Game& g) : game(g), pc(g.pc) {}

    Game& game;
    Machine& pc;

    // The player's settings with each one brought into its range, so that no
    // value the parameters screen cannot produce breaks the match. The
    // teleporter count is not among them: the match keeps the one in force in
    // game.settings.
    MatchSettings rules;

    std::int16_t score1 = 0, score2 = 0;
    std::int16_t savedTeleporterCount = 0;
    std::int16_t fileTeleporterCount = 0;
    float stepInterval = 0;
    std::int16_t bladeRange = 0;

    std::array<Fighter, 2> fighters{};
    std::array<Blade, 2> blades{};

    std::int16_t teleFrame = 0;
    float teleNextTime = 0;
    std::int16_t lastBeepSecond = 0;

    Grid& grid() { return game.playGrid; }
    MatchSettings& settings() { return game.settings; }
};

MatchSettings settingsInRange(MatchSettings s);

// Empties a cell of playGrid and of the screen.
inline void clearCell(Match& m, int x, int y) {
    m.grid()(x, y) = emptyCell;
    drawCell(m.game, x, y, 0);
}

// A key as the match compares it: letters in capitals.
std::string upperCased(std::string key);

// The border, then the arena, random teleporters and the players' consent.
// prepareArena is false when a player left with Esc.
void enterMatch(Match& m);
bool prepareArena(Match& m);

// Round set-up, the start dialogue (false on Esc), the cheer and the clock.
void setUpRound(Match& m);
bool startDialogue(Match& m);
void showCheer(Match& m);
void startClock(Match& m);
// The round loop; nothing when a player left with Esc.
std::optional<RoundOutcome> runRound(Match& m);
void clearRoundPieces(Match& m);

// Fighters.
void redrawFighter(Match& m, Player p);
void dispatchKey(Match& m, const std::string& key);
std::optional<RoundOutcome> moveFighter(Match& m, Player p);

// Blades.
void fireBlade(Match& m, Player p);
std::optional<RoundOutcome> advanceBlade(Match& m, Player p);

// Teleporters.
void animateTeleporters(Match& m);
void teleportFighter(Match& m, Player p);
void teleportBlade(Match& m, Player p);
// Places `count` (0-3) random teleporters; returns how many found a free cell.
int placeRandomTeleporters(Match& m, int count);

// Time limit: true when the time is up.
bool showTime(Match& m);

// The end of a round: burst, message and the players' answer. False when a player
// left with Esc; otherwise the score has been counted.
bool endRound(Match& m, RoundOutcome outcome);
void drawBurst(Match& m, Player p);
