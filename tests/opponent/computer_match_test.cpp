// SPDX-License-Identifier: GPL-3.0-or-later
// The computer player in whole matches on the virtual host: it finishes a match
// at every speed and level, keeps to a person's pace and reaction time in every
// press, answers only its own questions, goes on after a point only when nobody
// does, gives its side back to a person who presses one of its keys, stands
// still while the PC is paused, and a match against it replays exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/screens.h"
#include "hosts/virtual/script_runner.h"
#include "opponent/level_tuning.h"
#include "services/script.h"
#include "services/session_recorder.h"
#include "support/temporary_directory.h"
#include "support/watched_game.h"

namespace {

using namespace computer;

bool isFireOrMoveOf(PcKey key, int player) {
    const PlayerSide& side = playerSide(player);
    return key == side.upKey || key == side.downKey || key == side.leftKey ||
           key == side.rightKey || key == side.fireKey;
}

// The first moment a frame showed `phase` (asked of `player`, when given) at
// or after `from_s`; negative when none did.
double firstShown(const WatchedGame& game, MatchPhase phase, int player, double from_s) {
    for (const SeenFrame& f : game.frames()) {
        if (f.at_s < from_s) continue;
        const PhaseReading r = readPhase(f.sight);
        if (r.phase == phase && (player == 0 || r.askedPlayer == player)) return f.at_s;
    }
    return -1;
}

// The arena of a look, one letter a cell, as velkards-script's `arena` prints it.
std::string lettersOf(const Sight& sight) {
    std::string arena;
    for (int y = 0; y < arenaLines; ++y) {
        for (int x = 0; x < arenaColumns; ++x) {
            const int t = sight.tile(x, y);
            arena += t == 0    ? '.'
                     : t == 1  ? '#'
                     : t <= 3  ? 'T'
                     : t <= 11 ? '1'
                     : t <= 13 ? 'a'
                     : t <= 21 ? '2'
                     : t <= 23 ? 'b'
                               : '?';
        }
        arena += '\n';
    }
    return arena;
}

const char* nameOf(OpponentLevel level) {
    switch (level) {
        case OpponentLevel::easy:
            return "easy";
        case OpponentLevel::normal:
            return "normal";
        default:
            return "hard";
    }
}

// A random arena with two teleporters at `speed`, the computer on both sides.
WatchedGame::Options watchedMatch(OpponentLevel level, int speed, std::uint32_t seed) {
    return {.level = level,
            .side = OpponentSide::both,
            .startTime = 9 * 3600 + 1234.5 * seed,
            .seed = seed,
            .prepare = [speed](Game& g) {
                g.settings.arenaKind = 1;
                g.settings.teleporterCount = 2;
                g.settings.speedLevel = static_cast<std::int16_t>(speed);
            }};
}

TEST(ComputerAgainstComputer, AWholeMatchEndsWithAWinnerAtEverySpeedAndLevel) {
    struct Case {
        OpponentLevel level;
        int speed;
    };
    const Case cases[] = {{OpponentLevel::easy, 1},
                          {OpponentLevel::normal, 2},
                          {OpponentLevel::hard, 3},
                          {OpponentLevel::hard, 1},
                          {OpponentLevel::easy, 3}};
    std::uint32_t seed = 1;
    for (const Case& c : cases) {
        const std::string what =
            std::string(nameOf(c.level)) + " at speed " + std::to_string(c.speed);
        WatchedGame game(watchedMatch(c.level, c.speed, seed++));
        game.tap(0, PcKey::s);
        game.stopAt(MatchPhase::matchOver);
        game.run(1800);
        const Sight& last = game.lastSight();
        ASSERT_EQ(readPhase(last).phase, MatchPhase::matchOver)
            << what << ": no result in 30 minutes\n"
            << lettersOf(last) << last.topLine;
        EXPECT_NE(last.middleLine.find("HA VINTO IL GIOCATORE"), std::string::npos)
            << what << ": " << last.middleLine;
        const bool oneWon = last.middleLine.find("UNO") != std::string::npos;
        EXPECT_NE(last.topLine.find(oneWon ? "GIOCATORE 1: 5 <>" : "<> 5 :2 GIOCATORE"),
                  std::string::npos)
            << what << ": " << last.topLine;
    }
}

// Every press of every level, in whole matches: held as long as a person holds
// a key, never more than ten in a second, each made a reaction time after the
// frame it acts on, only the player's own keys and Space; and each answer to
// the start dialogue comes at least a reaction time after the question showed.
TEST(ComputerPlayer, EveryPressOfAWholeMatchKeepsToAPersonsPaceAndReaction) {
    std::uint32_t seed = 11;
    for (const OpponentLevel level :
         {OpponentLevel::easy, OpponentLevel::normal, OpponentLevel::hard}) {
        const LevelTuning& tuning = tuningOf(level);
        WatchedGame game(watchedMatch(level, 2, seed++));
        game.tap(0, PcKey::s);
        game.stopAt(MatchPhase::matchOver);
        game.run(1800);
        ASSERT_EQ(readPhase(game.lastSight()).phase, MatchPhase::matchOver) << nameOf(level);

        for (const auto& host : game.computer()->players()) {
            const int player = host->player().player();
            const std::string who =
                std::string(nameOf(level)) + ", player " + std::to_string(player);
            const std::vector<KeyPress>& presses = host->presses();
            ASSERT_GT(presses.size(), 20u) << who;
            for (std::size_t i = 0; i < presses.size(); ++i) {
                const KeyPress& p = presses[i];
                EXPECT_GE(p.up_s - p.down_s, shortestHold_s - 1e-9) << who << ", press " << i;
                EXPECT_GE(p.down_s - p.seen_s, tuning.reaction_s - 1e-9) << who << ", press " << i;
                EXPECT_TRUE(isFireOrMoveOf(p.key, player) || p.key == PcKey::space)
                    << who << ": key " << static_cast<int>(p.key);
                if (i > 0) {
                    EXPECT_GE(p.down_s - presses[i - 1].down_s, shortestPressGap_s - 1e-9)
                        << who << ", press " << i;
                }
                if (i >= 10) {
                    EXPECT_GE(p.down_s - presses[i - 10].down_s, 1.0 - 1e-9)
                        << who << ": eleven presses within a second, up to press " << i;
                }
            }
            // Seen from outside: the first fire press after each of its start
            // questions came up.
            const PcKey fire = playerSide(player).fireKey;
            int answered = 0;
            for (double from = 0;;) {
                const double asked = firstShown(game, MatchPhase::roundStart, player, from);
                if (asked < 0) break;
                const auto answer = std::ranges::find_if(presses, [&](const KeyPress& p) {
                    return p.key == fire && p.down_s >= game.hostTime(asked);
                });
                ASSERT_NE(answer, presses.end()) << who;
                EXPECT_GE(answer->down_s - game.hostTime(asked), tuning.reaction_s) << who;
                ++answered;
                from = answer->down_s - game.hostTime(0) + 0.01;
                // On to the next round's question.
                const double after = firstShown(game, MatchPhase::round, 0, from);
                if (after < 0) break;
                from = after;
            }
            EXPECT_GE(answered, 5) << who << ": a match of five points has five round starts";
        }
    }
}

TEST(ComputerPlayer, AnswersOnlyItsOwnQuestionsAndLeavesTheResultScreenToThePerson) {
    WatchedGame game({.level = OpponentLevel::normal, .prepare = [](Game& g) {
                          g.settings.arenaKind = 1;
                          g.settings.targetScore = 1;
                      }});
    game.tap(0, PcKey::s);
    // The person (player 1) takes its time at each question.
    game.tap(3.0, PcKey::tab);
    game.tap(6.0, PcKey::tab);
    game.run(60);
    const auto& presses = game.computer()->players().front()->presses();
    ASSERT_FALSE(presses.empty());
    // Its first press is its answer to its own question, after player 1's.
    EXPECT_EQ(presses.front().key, PcKey::keypadEnter);
    EXPECT_GT(presses.front().down_s, game.hostTime(3.0));
    // The match ends (a person who stands still is hit) and the result screen
    // stays: nobody pressed Space there.
    const double result = firstShown(game, MatchPhase::matchOver, 0, 0);
    ASSERT_GT(result, 0) << "the computer did not win against a person standing still";
    EXPECT_EQ(readPhase(game.lastSight()).phase, MatchPhase::matchOver);
    for (const KeyPress& p : presses) {
        EXPECT_LT(p.down_s, game.hostTime(result) + tuningOf(OpponentLevel::normal).reaction_s)
            << "a press on the result screen";
    }
}

TEST(ComputerPlayer, GoesOnAfterAPointOnlyWhenNobodyDoesForTwoSeconds) {
    WatchedGame game({.level = OpponentLevel::hard});
    game.tap(0, PcKey::s);
    for (int i = 0; i < 40; ++i)
        game.tap(1.0 + 2.0 * i, PcKey::tab);  // the person, standing still, ready each round
    game.run(80);
    const auto& presses = game.computer()->players().front()->presses();
    int spaces = 0;
    for (double from = 0;;) {
        const double point = firstShown(game, MatchPhase::roundOver, 0, from);
        if (point < 0) break;
        const auto space = std::ranges::find_if(presses, [&](const KeyPress& p) {
            return p.key == PcKey::space && p.down_s >= game.hostTime(point);
        });
        if (space == presses.end()) break;
        EXPECT_GE(space->down_s - game.hostTime(point), continueAfter_s) << "point at " << point;
        EXPECT_LT(space->down_s - game.hostTime(point), continueAfter_s + 1.0)
            << "point at " << point;
        ++spaces;
        from = space->down_s - game.hostTime(0) + 0.01;
        const double next = firstShown(game, MatchPhase::roundStart, 0, from);
        if (next < 0) break;
        from = next;
    }
    EXPECT_EQ(spaces, 5) << "Space after each of the five points";
    ASSERT_GT(firstShown(game, MatchPhase::matchOver, 0, 0), 0);
    EXPECT_EQ(readPhase(game.lastSight()).phase, MatchPhase::matchOver)
        << "the result screen is the person's to leave";

    // A person who goes on within the two seconds leaves the computer nothing
    // to press: the same game up to its first point, then the person's Space.
    WatchedGame first({.level = OpponentLevel::hard});
    first.tap(0, PcKey::s);
    first.tap(1.0, PcKey::tab);
    first.stopAt(MatchPhase::roundOver);
    first.run(60);
    const double point = firstShown(first, MatchPhase::roundOver, 0, 0);
    ASSERT_GT(point, 0);
    WatchedGame again({.level = OpponentLevel::hard});
    again.tap(0, PcKey::s);
    again.tap(1.0, PcKey::tab);
    again.tap(point + 0.8, PcKey::space);
    again.run(point + 4);
    EXPECT_EQ(firstShown(again, MatchPhase::roundOver, 0, 0), point) << "not the same game";
    for (const KeyPress& p : again.computer()->players().front()->presses())
        EXPECT_NE(p.key, PcKey::space) << "at " << p.down_s - again.hostTime(0);
    EXPECT_EQ(readPhase(again.sightAt(point + 1.5)).phase, MatchPhase::roundStart);
}

TEST(ComputerPlayer, APersonsKeyTakesTheSideBackForTheRestOfTheMatch) {
    WatchedGame game({.level = OpponentLevel::hard});
    game.tap(0, PcKey::s);
    game.tap(1.0, PcKey::tab);
    game.tap(3.0, PcKey::keypad4);  // the person takes player 2
    game.tap(4.0, PcKey::keypad4);
    game.tap(4.5, PcKey::keypad5);
    game.tap(8.0, PcKey::escape);  // the match left for the menu
    game.tap(10.0, PcKey::s);      // and a new one started
    game.tap(11.0, PcKey::tab);
    game.run(14.0);

    const auto& diagnostics = game.diagnostics();
    EXPECT_EQ(std::ranges::count_if(diagnostics,
                                    [](const std::string& d) {
                                        return d.find("player 2 is yours now") != std::string::npos;
                                    }),
              1)
        << "said once";
    const auto& presses = game.computer()->players().front()->presses();
    for (const KeyPress& p : presses) {
        EXPECT_FALSE(p.down_s > game.hostTime(3.0) && p.down_s < game.hostTime(10.0))
            << "a press after the side was taken, at " << p.down_s - game.hostTime(0);
    }
    // Player 2 goes where the person's keys take it: two left, one down from
    // where the computer had it.
    const Scene moved = sceneOf(game.sightAt(7.5));
    ASSERT_TRUE(moved.fighters[1]);
    // Where the computer left it, every press of its own shown.
    const Scene settled = sceneOf(game.sightAt(3.0 - 1e-6));
    ASSERT_TRUE(settled.fighters[1]);
    EXPECT_EQ(moved.fighters[1]->y, settled.fighters[1]->y + 1);
    EXPECT_LE(moved.fighters[1]->x, settled.fighters[1]->x);
    // In the next match the computer plays player 2 again.
    EXPECT_TRUE(std::ranges::any_of(presses, [&](const KeyPress& p) {
        return p.key == PcKey::keypadEnter && p.down_s > game.hostTime(11.0);
    }));
}

TEST(ComputerPlayer, PressesNothingWhileThePcStandsPaused) {
    WatchedGame game({.level = OpponentLevel::hard});
    game.tap(0, PcKey::s);
    game.tap(1.0, PcKey::tab);
    game.tap(2.0, PcKey::pause);
    game.tap(7.0, PcKey::space);  // any key goes on
    game.run(9.0);
    const auto& presses = game.computer()->players().front()->presses();
    for (const KeyPress& p : presses) {
        EXPECT_FALSE(p.down_s > game.hostTime(2.0) && p.down_s < game.hostTime(7.0))
            << "a press while paused, at " << p.down_s - game.hostTime(0);
    }
    EXPECT_TRUE(std::ranges::any_of(presses, [&](const KeyPress& p) {
        return p.down_s > game.hostTime(7.0);
    })) << "it plays on once the game does";
}

// ---------------------------------------------------------------- velkards-script

struct ScriptRun {
    int status = 0;
    std::string output, errors, tones;
};

ScriptRun runScriptText(const std::string& text, const PlayersSettings& players,
                        const std::filesystem::path& record = {}) {
    const ParsedScript parsed = parseScript(text);
    EXPECT_FALSE(parsed.error);
    std::unique_ptr<SessionRecorder> recorder;
    ScriptRunOptions options;
    options.entry = [&](Game& game) {
        if (!record.empty()) {
            Result<std::unique_ptr<SessionRecorder>> made =
                SessionRecorder::create(record, game.pc.now(), false);
            EXPECT_TRUE(made) << made.error();
            if (made) recorder = std::move(*made);
            game.pc.observeKeyEvents(
                [&](const HostEvent& event, double now) { recorder->keyEvent(event, now); });
        }
        return runGame(game);
    };
    options.dataDirectory = VELKARDS_DATA_DIR;
    options.tonesFile = "tones.txt";
    options.players = players;
    std::ostringstream out, err;
    ScriptRun run;
    run.status = runScript(parsed.script, options, out, err);
    run.output = out.str();
    run.errors = err.str();
    std::ifstream in("tones.txt");
    std::ostringstream tones;
    tones << in.rdbuf();
    run.tones = tones.str();
    return run;
}

// A person alone: ready at every start dialogue, then standing still.
std::string personAlone(int seconds) {
    std::string text = "time 10:00:00\nwait 2\nkey S\n";
    for (int i = 0; i < seconds; ++i)
        text += "wait 1\nkey TAB\n";
    return text;
}

using ScriptedMatch = InTemporaryDirectory;

TEST_F(ScriptedMatch, APersonAlonePlaysAWholeMatchAgainstEveryLevel) {
    for (const OpponentLevel level :
         {OpponentLevel::easy, OpponentLevel::normal, OpponentLevel::hard}) {
        PlayersSettings settings;
        settings.opponent = level;
        const ScriptRun run =
            runScriptText(personAlone(150) + "text\nkey SPACE\nwait 1\ntext\n", settings);
        EXPECT_EQ(run.status, 0) << nameOf(level) << run.errors;
        EXPECT_NE(run.output.find("HA VINTO IL GIOCATORE DUE!"), std::string::npos)
            << nameOf(level) << ":\n"
            << run.output;
        EXPECT_NE(run.output.find("GIOCATORE 1: 0 <> 5 :2 GIOCATORE"), std::string::npos)
            << nameOf(level);
    }
}

TEST_F(ScriptedMatch, ARecordedMatchAgainstTheComputerReplaysExactlyWithoutIt) {
    PlayersSettings settings;
    settings.opponent = OpponentLevel::normal;
    const std::string keys = personAlone(20) + "key ESC\nwait 1\n";
    const ScriptRun live = runScriptText(keys + "text\n", settings, "session.vks");
    ASSERT_EQ(live.status, 0) << live.errors;
    std::ifstream in("session.vks");
    std::ostringstream recording;
    recording << in.rdbuf();
    // The computer's keys are in the recording with the person's.
    EXPECT_NE(recording.str().find(" down KPENTER\n"), std::string::npos) << recording.str();
    EXPECT_NE(recording.str().find(" down KP"), std::string::npos);

    const ScriptRun replayed = runScriptText(recording.str() + "wait 1\ntext\n", PlayersSettings{});
    EXPECT_EQ(replayed.status, 0) << replayed.errors;
    EXPECT_EQ(replayed.tones, live.tones);
    EXPECT_EQ(replayed.output, live.output);
    EXPECT_GT(std::ranges::count(live.tones, '\n'), 100) << "a match's worth of sounds";
}

TEST_F(ScriptedMatch, ComputerAgainstComputerPlaysAMatchToWatch) {
    PlayersSettings settings;
    settings.opponent = OpponentLevel::hard;
    settings.opponentSide = OpponentSide::both;
    const ScriptRun run = runScriptText("wait 2\nkey S\nwait 900\ntext\n", settings);
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_NE(run.output.find("HA VINTO IL GIOCATORE"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("PREMI SPAZIO PER TORNARE AL MENU"), std::string::npos);
}

TEST_F(ScriptedMatch, TheScriptRunnerRefusesALevelOrSideItDoesNotKnow) {
    std::ofstream("run.txt") << "wait 1\n";
    struct Case {
        std::string arguments;
        std::string said;
    };
    const Case cases[] = {
        {"--opponent great", "--opponent: \"great\" must be none or easy or normal or hard"},
        {"--opponent-side 3", "--opponent-side: \"3\" must be 2 or 1 or both"},
    };
    for (const Case& c : cases) {
        const std::string command = std::string(VELKARDS_BINARY_DIR) + "/velkards-script run.txt " +
                                    c.arguments + " >out.txt 2>err.txt";
        const int raw = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(raw));
        EXPECT_EQ(WEXITSTATUS(raw), badScriptStatus) << c.arguments;
        std::ifstream err("err.txt");
        std::ostringstream said;
        said << err.rdbuf();
        EXPECT_NE(said.str().find(c.said), std::string::npos) << said.str();
    }
}

TEST_F(ScriptedMatch, TheWindowSaysWhenTheComputerHasNothingToPlay) {
    // A guest runs no game, and a replay already holds the computer's keys.
    struct Case {
        std::string arguments;
        std::string said;
    };
    const Case cases[] = {
        {"--join 127.0.0.1:1 --code \"A B\" --opponent hard",
         "a guest runs no game, so --opponent (or [players] opponent) plays nothing"},
        {"--replay none.vks --opponent easy",
         "a replay plays the recorded keys, the computer's among them; --opponent is not used"},
    };
    for (const Case& c : cases) {
        const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY " +
                                    std::string(VELKARDS_BINARY_DIR) + "/velkards " + c.arguments +
                                    " >out.txt 2>err.txt";
        ASSERT_NE(std::system(command.c_str()), -1);
        std::ifstream err("err.txt");
        std::ostringstream said;
        said << err.rdbuf();
        EXPECT_NE(said.str().find(c.said), std::string::npos) << c.arguments << ": " << said.str();
    }
}

}  // namespace
