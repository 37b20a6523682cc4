// SPDX-License-Identifier: GPL-3.0-or-later
// The match from the players' seat: arena set-up and consent, the round's start,
// the cheer, leaving with Esc, and the result.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/match_scenario.h"

namespace {

// Plays matches through key presses and checks what players would see and hear, from arena consent
// to leaving with Esc. Settings and the chosen arena are changed in a callback handed to the
// MatchScenario constructor, before the match draws its arena; the test then types keys and reads
// screen rows, cells, grid codes and tones. A mark taken before a key limits the sound check to
// what that key caused. Random results come from a scripted list consumed in order, so a script
// has to be in place before the key that triggers the draws.
const std::string scoreboard0 = "    GIOCATORE 1: 0 <> 0 :2 GIOCATORE    ";
const std::string player1Prompt = "       GIOCATORE UNO PREMI FUOCO!       ";
const std::string question1 = "  Giocatore UNO premi fuoco se va bene  ";
const std::string question2 = "  Giocatore DUE premi fuoco se va bene  ";

// Counts code 1 on the inner cells alone, columns 1 to 38 and rows 1 to 21. The border (columns 0
// and 39, rows 0 and 22) also holds code 1 and would hide the difference between an empty and a
// walled arena.
int wallsInside(MatchScenario& play) {
    int walls = 0;
    for (int y = 1; y <= 21; ++y) {
        for (int x = 1; x <= 38; ++x)
            walls += play.code(x, y) == 1;
    }
    return walls;
}

// An arena generation in which no block gets a segment: the shift, then sixteen
// chances below 6.
std::vector<float> emptyRandomArena() {
    // A draw of 0 falls below any positive threshold, so the list works as one shift draw plus one
    // refusal for each of the sixteen blocks.
    return std::vector<float>(17, 0.0f);
}

// The first list is taken by value, so appending changes a copy. Order matters: the script is
// consumed front to back, so what is drawn first must be passed first.
std::vector<float> concat(std::vector<float> a, const std::vector<float>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// An arena file as the editor writes it: the given codes, 0 everywhere else.
std::string arenaFile(const std::map<std::pair<int, int>, int>& codes) {
    std::string out;
    for (int y = 1; y <= 21; ++y) {
        for (int x = 1; x <= 38; ++x) {
            // The map is keyed by (x, y) in that order, and a cell missing from it is written as
            // 0, so callers name just the walls and teleporters.
            const auto it = codes.find({x, y});
            out += std::to_string(it == codes.end() ? 0 : it->second) + "\r\n";
        }
    }
    return out;
}

}  // namespace

TEST(MatchFlow, EmptyArenaStartsWithTheScoreboardAndThePiecesOnTheirCells) {
    MatchScenario play;
    EXPECT_EQ(play.textRow(1), scoreboard0);
    EXPECT_EQ(play.textRow(25), player1Prompt);
    play.expectPiecesOnStartCells();
    // Top and bottom borders lie on rows 0 and 22. The bottom one is also checked on the screen,
    // since the grid and the picture are read separately.
    for (int x = 0; x < 40; ++x) {
        EXPECT_EQ(play.code(x, 0), 1);
        EXPECT_EQ(play.code(x, 22), 1);
        EXPECT_EQ(play.cell(x, 22), '#');
    }
    for (int y = 0; y < 23; ++y) {
        EXPECT_EQ(play.code(0, y), 1);
        EXPECT_EQ(play.code(39, y), 1);
    }
    // With the border proved above, a count of 0 here means the empty arena has no code 1 anywhere
    // else.
    EXPECT_EQ(wallsInside(play), 0);
    EXPECT_EQ(play.game().pc.keyboardLocks(), 0x60);
}

TEST(MatchFlow, StartDialogueWaitsForEachPlayersFireKey) {
    MatchScenario play;
    // The mark precedes the wrong keys, so the tone check after them covers all three.
    auto mark = play.mark();
    play.keys("ENTER", "F", "SPACE");  // not player 1's fire key
    EXPECT_EQ(play.textRow(25), player1Prompt);
    EXPECT_TRUE(play.toneTicksSince(mark).empty());

    // ENTER was already typed above, while player 1 was being asked. It is not remembered: after
    // TAB the dialogue still stops at player 2.
    play.key("TAB");
    EXPECT_EQ(play.frequenciesSince(mark), e06);
    EXPECT_EQ(play.textRow(25).substr(7, 26), "GIOCATORE DUE PREMI FUOCO!");
    // Player 1's own fire key no longer counts once player 2 is asked. The mark is still the old
    // one, so an unchanged tone list means these keys made no sound.
    play.keys("TAB", "UP", "6");
    EXPECT_EQ(play.frequenciesSince(mark), e06);

    // The first draw picks cheer 4 of 15; the ten zeros feed the start sound. The script is set
    // just before ENTER because that key sets off both, cheer first.
    play.game().pc.scriptRandom({drawFor(4, 15, 1), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    mark = play.mark();
    play.key("ENTER");
    // The cheer has 10 characters, so 15 spaces on either side fill the 40-column row and also
    // wipe the prompt that stood there.
    EXPECT_EQ(play.textRow(25), std::string(15, ' ') + "Velkards !" + std::string(15, ' '));
    // The cheer's commandSound, then roundStartSound with every draw 0: 55, 105, ... 505 Hz.
    EXPECT_EQ(play.frequenciesSince(mark),
              (std::vector<int>{300, 55, 105, 155, 205, 255, 305, 355, 405, 455, 505}));
    // Seconds start counting when the round does, after both players have fired.
    EXPECT_TRUE(play.game().pc.secondTickEnabled());
}

// One cheer by its number in the draw, with the 1-based screen column of its first character.
struct CheerCase {
    int n;
    std::string shown;  // UTF-8, as the screen reads
    int column;
};

// The first column is 21 minus half the length. Cheer 1 has 12 characters: 21 - 6 = 15. Cheer 12
// is the one with an odd length, 9: 21 - 4.5 = 16.5, which goes to the even 16, where rounding
// halves up would give 17.
TEST(MatchFlow, CheerIsCentredOnColumn21WithHalvesToEven) {
    const CheerCase cases[] = {
        {1, "Affettatevi!", 15},
        {2, "Trucidatevi!", 15},
        {3, "Maciullatevi !", 14},
        {4, "Velkards !", 16},
        {5, "Morte agli Zardulikmen !", 9},
        {6, "A Morte!", 17},
        {7, "Combattete !", 15},
        {8, "Sangue !", 17},
        {9, "Alè oh oh!", 16},
        {10, "Sgozzatevi !", 15},
        {11, "Accoppatevi!", 15},
        {12, "A Pezzi !", 16},
        {13, "Viva l'Imperatore!", 12},
        {14, "Lunga Vita a Sua Maestà!", 9},
        {15, "Fatevi a Pezzi !", 13},
    };
    for (const CheerCase& c : cases) {
        // A fresh match per cheer, so that each one is written over the same start dialogue.
        MatchScenario play;
        play.key("TAB");
        // One scripted draw is enough: the cheer is drawn before the start sound, and the sound's
        // own draws do not affect this row.
        play.game().pc.scriptRandom({drawFor(c.n, 15, 1)});
        play.key("ENTER");
        const std::string row = play.textRow(25);
        // find() counts from 0, hence column - 1, and a missing cheer gives npos and fails as
        // well. An accented letter takes two bytes in the UTF-8 row but stands inside the cheer,
        // behind its start, so it cannot shift the position found.
        EXPECT_EQ(row.find(c.shown), static_cast<std::size_t>(c.column - 1)) << c.n << ": " << row;
    }
}

TEST(MatchFlow, CheerBytesAreCodePage437) {
    MatchScenario play;
    play.key("TAB");
    play.game().pc.scriptRandom({drawFor(9, 15, 1)});
    play.key("ENTER");
    // Cheer 9 starts at column 16, which puts its third letter, the accented e, at column 18. The
    // raw byte is read here because textRow() gives UTF-8 and would not show which code was
    // written.
    EXPECT_EQ(play.game().pc.readScreenChar(25, 18), 0x8A);
}

TEST(MatchFlow, EmptyArenaWithTeleportersAsksBothPlayersAndPlacesThemInside) {
    MatchScenario play([](Game& g) {
        // Two teleporters need two pairs of coordinates, consumed in placement order; the checks
        // on teleX and teleY below rely on that order.
        g.settings.teleporterCount = 2;
        g.pc.scriptRandom(concat(teleporterDraws(2, 2), teleporterDraws(37, 20)));
    });
    EXPECT_EQ(play.code(2, 2), tele);
    EXPECT_EQ(play.code(37, 20), tele);
    EXPECT_EQ(play.cell(2, 2), 'T');
    EXPECT_EQ(play.textRow(25), question1);

    auto mark = play.mark();
    // The two players accept with different keys, TAB and then ENTER, and the different tones tell
    // a first consent from the final one.
    play.key("TAB");
    EXPECT_EQ(play.frequenciesSince(mark), e06);
    EXPECT_EQ(play.textRow(25), question2);
    mark = play.mark();
    play.key("ENTER");
    EXPECT_EQ(play.frequenciesSince(mark), e19);
    // Accepting the arena does not count as firing: the start dialogue begins afresh with player
    // 1.
    EXPECT_EQ(play.textRow(25), player1Prompt);
    // The teleporter table counts from 1, so entry 1 is the pair drawn first, (2, 2), and entry 2
    // is (37, 20).
    EXPECT_EQ(play.game().teleX[1], 2);
    EXPECT_EQ(play.game().teleY[2], 20);
}

TEST(MatchFlow, RandomTeleporterDrawsAgainOverAnOccupiedCell) {
    // The first two draws land on a teleporter already placed.
    MatchScenario play([](Game& g) {
        g.settings.teleporterCount = 2;
        // Teleporter 1 takes (9, 9). Teleporter 2 draws (9, 9) too, finds it occupied and draws
        // again, which gives (3, 4). Without the second try one teleporter would be lost.
        g.pc.scriptRandom(
            concat(concat(teleporterDraws(9, 9), teleporterDraws(9, 9)), teleporterDraws(3, 4)));
    });
    // cellsWith() lists cells row by row, so (3, 4) comes first although it was placed last.
    EXPECT_EQ(play.cellsWith(tele), (std::vector<CellAt>{{3, 4}, {9, 9}}));
}

TEST(MatchFlow, RejectingAnEmptyArenaMovesOnlyTheTeleporters) {
    MatchScenario play([](Game& g) {
        g.settings.teleporterCount = 1;
        g.pc.scriptRandom(teleporterDraws(10, 5));
    });
    EXPECT_EQ(play.cellsWith(tele), (std::vector<CellAt>{{10, 5}}));

    // The script is refilled before the key, since the rejection draws the new place at once.
    play.game().pc.scriptRandom(teleporterDraws(20, 15));
    auto mark = play.mark();
    play.key("X");  // player 1 rejects
    EXPECT_EQ(play.frequenciesSince(mark), e29);
    EXPECT_EQ(play.cellsWith(tele), (std::vector<CellAt>{{20, 15}}));
    // The old teleporter has to be wiped from the picture too, not just from the grid.
    EXPECT_EQ(play.cell(10, 5), '.');
    EXPECT_EQ(play.textRow(25), question1);

    play.game().pc.scriptRandom(teleporterDraws(30, 3));
    // SPACE is not player 2's fire key, so it rejects. The question then goes back to player 1,
    // whose earlier TAB no longer counts: both have to accept the same arena.
    play.keys("TAB", "SPACE");  // player 2 rejects
    EXPECT_EQ(play.cellsWith(tele), (std::vector<CellAt>{{30, 3}}));
    EXPECT_EQ(play.textRow(25), question1);
    play.keys("TAB", "ENTER");
    EXPECT_EQ(play.textRow(25), player1Prompt);
}

TEST(MatchFlow, RejectingARandomArenaBuildsAWholeNewOne) {
    MatchScenario play([](Game& g) { g.settings.arenaKind = 1; });
    // Asked even without teleporters.
    EXPECT_EQ(play.textRow(25), question1);
    // The first arena uses unscripted draws and must have walls, or the count of 0 after the
    // rejection would prove nothing.
    EXPECT_GT(wallsInside(play), 0);

    play.game().pc.scriptRandom(emptyRandomArena());
    const auto mark = play.mark();
    play.key("F");
    EXPECT_EQ(play.frequenciesSince(mark), e29);
    EXPECT_EQ(wallsInside(play), 0);
    // The start cells are included, so this also shows that no fighter or blade is drawn while the
    // question is open. ASSERT stops at the first bad cell instead of reporting hundreds.
    for (int y = 1; y <= 21; ++y) {
        for (int x = 1; x <= 38; ++x)
            ASSERT_EQ(play.cell(x, y), '.') << x << "," << y;
    }
    EXPECT_EQ(play.textRow(25), question1);
    play.keys("TAB", "ENTER");
    EXPECT_EQ(play.textRow(25), player1Prompt);
}

TEST(MatchFlow, RejectingAFileArenaMovesOnlyTheTeleporters) {
    // The arena goes straight into chosenGrid, as if a file had been loaded. It contains no code
    // 2, so its teleporter comes from the setting and is drawn at random, which is what brings up
    // the question.
    MatchScenario play([](Game& g) {
        g.settings.arenaKind = 2;
        g.settings.arenaFileName = "WALLS";
        g.settings.teleporterCount = 1;
        g.chosenGrid(7, 7) = 1;
        g.chosenGrid(8, 8) = 1;
        g.pc.scriptRandom(teleporterDraws(10, 5));
    });
    // This TAB is player 1's consent; the same key typed again below is a refusal, because by then
    // player 2 is asked.
    play.key("TAB");
    play.game().pc.scriptRandom(teleporterDraws(20, 15));
    const auto mark = play.mark();
    play.key("TAB");  // player 2's answer is any key but Enter: rejected
    EXPECT_EQ(play.frequenciesSince(mark), e29);
    EXPECT_EQ(play.textRow(25), question1);
    EXPECT_EQ(play.cellsWith(tele), (std::vector<CellAt>{{20, 15}}));
    EXPECT_EQ(play.cell(10, 5), '.');
    // Both walls survive in the grid and on the screen, unlike the random arena, which is rebuilt
    // on a rejection.
    EXPECT_EQ(wallsInside(play), 2);
    EXPECT_EQ(play.cell(7, 7), '#');
    EXPECT_EQ(play.cell(8, 8), '#');
    // The match works on its own grid; the chosen arena is left as it was for later matches.
    EXPECT_EQ(play.game().chosenGrid(7, 7), 1);
}

TEST(MatchFlow, RejectingARandomArenaAtPlayer2sQuestionBuildsANewOneWithNewTeleporters) {
    MatchScenario play([](Game& g) {
        g.settings.arenaKind = 1;
        g.settings.teleporterCount = 1;
    });
    // The first arena is unscripted, so the teleporter's place is unknown and has to be remembered
    // for the check that it was wiped.
    const auto first = play.cellsWith(tele);
    // Both checks are ASSERTs: first.front() below needs an element, and a first arena without
    // walls could not show that a new one was built.
    ASSERT_EQ(first.size(), 1u);
    ASSERT_GT(wallsInside(play), 0);
    const auto mark = play.mark();
    play.key("TAB");
    EXPECT_EQ(play.frequenciesSince(mark), e06);
    EXPECT_EQ(play.textRow(25), question2);

    // A new arena draws its walls first and its teleporters after them: 17 values, then the pair
    // for (20, 15). In the other order the pair would be spent on the walls.
    play.game().pc.scriptRandom(concat(emptyRandomArena(), teleporterDraws(20, 15)));
    const auto rejectMark = play.mark();
    play.key("X");
    EXPECT_EQ(play.frequenciesSince(rejectMark), e29);
    EXPECT_EQ(wallsInside(play), 0);
    EXPECT_EQ(play.cellsWith(tele), (std::vector<CellAt>{{20, 15}}));
    // The unscripted teleporter may by chance have stood on (20, 15) already; that cell then
    // rightly shows the new one, and the check would fail for no reason.
    if (!(first.front() == CellAt{20, 15})) {
        EXPECT_EQ(play.cell(first.front().x, first.front().y), '.');
    }
    EXPECT_EQ(play.textRow(25), question1);
}

TEST(MatchFlow, AnExtendedKeyAtTheQuestionRejectsTwice) {
    MatchScenario play([](Game& g) { g.settings.arenaKind = 1; });
    const auto mark = play.mark();
    play.key("UP");  // 0, then 72: player 1 rejects, then the new question is rejected
    // Two equal tones, one per rejection, show that both halves of the key were read as separate
    // answers.
    EXPECT_EQ(play.frequenciesSince(mark), (std::vector<int>{79, 79}));
    EXPECT_EQ(play.textRow(25), question1);
}

TEST(MatchFlow, FileArenaWithTeleportersIsPlayedAsLoaded) {
    MatchScenario play([](Game& g) {
        g.settings.arenaKind = 2;
        g.settings.arenaFileName = "TELE";
        // The setting asks for three but the arena brings two. The arena wins for the length of
        // the match, as the count of 2 below shows.
        g.settings.teleporterCount = 3;
        g.chosenGrid(5, 3) = 2;
        g.chosenGrid(20, 1) = 2;
        g.chosenGrid(7, 7) = 1;
    });
    // No question: straight to the start dialogue.
    EXPECT_EQ(play.textRow(25), player1Prompt);
    // Teleporters are numbered by scanning the grid row by row, not by the order they were set:
    // (20, 1) becomes number 1 and (5, 3) number 2.
    EXPECT_EQ(play.game().teleX[1], 20);
    EXPECT_EQ(play.game().teleY[1], 1);
    EXPECT_EQ(play.game().teleX[2], 5);
    EXPECT_EQ(play.game().teleY[2], 3);
    EXPECT_EQ(play.game().settings.teleporterCount, 2);
    // The chosen arena marks a teleporter with 2, the playing grid with tele, so loading has to
    // translate the code.
    EXPECT_EQ(play.code(5, 3), tele);
    EXPECT_EQ(play.code(7, 7), 1);
    EXPECT_EQ(play.cell(7, 7), '#');
    EXPECT_EQ(play.cell(20, 1), 'T');

    play.key("ESC");
    // Leaving brings back the player's own count, and the chosen arena still has its code 2.
    EXPECT_EQ(play.game().settings.teleporterCount, 3);
    EXPECT_EQ(play.game().chosenGrid(5, 3), 2);
}

TEST(MatchFlow, FileArenaGetsItsStartCellsFreedAndAtMostThreeTeleporters) {
    MatchScenario play([](Game& g) {
        g.settings.arenaKind = 2;
        g.settings.arenaFileName = "ODD";
        // Walls cover rows 9 to 13 at both sides, one row more at either end than the start cells,
        // so the test sees where the clearing stops.
        for (int y = 9; y <= 13; ++y) {
            g.chosenGrid(1, y) = 1;
            g.chosenGrid(38, y) = 1;
        }
        g.chosenGrid(1, 10) = 2;  // a teleporter on a start cell is not counted
        g.chosenGrid(4, 2) = 2;
        g.chosenGrid(5, 2) = 2;
        g.chosenGrid(6, 2) = 2;
        g.chosenGrid(7, 2) = 2;  // a fourth one
        g.chosenGrid(8, 2) = 7;  // no code of an arena
    });
    // Rows 10 to 12 are cleared on both sides, even (1, 10) and (38, 12), where no piece stands at
    // the start. Rows 9 and 13 keep their walls.
    EXPECT_EQ(play.code(1, 10), 0);
    EXPECT_EQ(play.code(38, 12), 0);
    EXPECT_EQ(play.code(1, 9), 1);
    EXPECT_EQ(play.code(38, 13), 1);
    EXPECT_EQ(play.code(1, 11), f1);
    EXPECT_EQ(play.code(38, 10), b2);
    // The scan meets (4, 2), (5, 2) and (6, 2) first, so (7, 2) is the one beyond the limit and
    // becomes an empty cell, as does the unknown code 7.
    EXPECT_EQ(play.cellsWith(tele), (std::vector<CellAt>{{4, 2}, {5, 2}, {6, 2}}));
    EXPECT_EQ(play.code(7, 2), 0);
    EXPECT_EQ(play.code(8, 2), 0);
    EXPECT_EQ(play.cell(7, 2), '.');
    EXPECT_EQ(play.game().settings.teleporterCount, 3);
}

// A setting for the number of teleporters, the draws it uses up and the cells expected, listed row
// by row as cellsWith() returns them.
struct NoTeleporterFileCase {
    std::int16_t teleporterCount;
    std::vector<float> draws;
    std::vector<CellAt> teleporters;
};

TEST(MatchFlow, FileArenaWithoutTeleportersAsksOnlyWhenItGetsRandomOnes) {
    const NoTeleporterFileCase cases[] = {
        {0, {}, {}},
        // The first draw falls on the arena's wall and is drawn again.
        {2,
         concat(concat(teleporterDraws(12, 12), teleporterDraws(15, 15)), teleporterDraws(2, 20)),
         {{15, 15}, {2, 20}}},
    };
    for (const NoTeleporterFileCase& c : cases) {
        MatchScenario play([&](Game& g) {
            g.settings.arenaKind = 2;
            g.settings.arenaFileName = "WALLS";
            g.settings.teleporterCount = c.teleporterCount;
            g.chosenGrid(12, 12) = 1;
            g.pc.scriptRandom(c.draws);
        });
        EXPECT_EQ(play.cellsWith(tele), c.teleporters) << c.teleporterCount;
        EXPECT_EQ(play.code(12, 12), 1);
        EXPECT_EQ(play.cell(12, 12), '#');
        // With neither file nor random teleporters there is nothing to consent to, and the match
        // goes straight to the start dialogue.
        if (c.teleporters.empty()) {
            EXPECT_EQ(play.textRow(1), scoreboard0);
            EXPECT_EQ(play.textRow(25), player1Prompt);
            continue;
        }
        EXPECT_EQ(play.textRow(25), question1);
        play.key("TAB");
        EXPECT_EQ(play.textRow(25), question2);
        play.key("ENTER");
        EXPECT_EQ(play.textRow(25), player1Prompt);
        // Here the arena has no teleporters of its own, so the count from the setting stays in
        // force.
        EXPECT_EQ(play.game().settings.teleporterCount, 2);
    }
}

TEST(MatchFlow, FileArenaTeleportersHoldForThatMatchOnly) {
    // The whole way a player goes: the arena file loaded on the parameters
    // screen with three teleporters set, the match, the parameters again and
    // the editor.
    Scenario::Options options;
    // The file has one teleporter, fewer than the three set later, so the two counts can be told
    // apart at each step.
    options.files = {{"ONE.VLK", arenaFile({{{20, 7}, 2}, {{9, 9}, 1}})}};
    Scenario play(options);
    play.key("P").keys("E", "E", "E");
    play.key("L").type("ONE").key("ENTER");
    play.key("SPACE");
    // Loading the file leaves the setting at 3; the count drops to 1 when the match starts, not
    // before.
    ASSERT_EQ(play.game().settings.teleporterCount, 3);
    ASSERT_EQ(play.game().settings.arenaKind, 2);

    play.key("S");
    EXPECT_EQ(play.textRow(25), player1Prompt);  // no question
    EXPECT_EQ(play.game().settings.teleporterCount, 1);
    // Two seconds of play let the teleporters be redrawn, which would bring out any extra one left
    // in the table.
    play.keys("TAB", "ENTER").wait(2);
    for (int y = 1; y <= 21; ++y) {
        for (int x = 1; x <= 38; ++x) {
            const bool teleporter = x == 20 && y == 7;
            // Comparing two truth values checks both directions: the teleporter is where it
            // belongs and nowhere else.
            EXPECT_EQ(play.game().playGrid(x, y) == tele, teleporter) << x << "," << y;
            EXPECT_EQ(play.cell(x, y) == 'T', teleporter) << x << "," << y;
        }
    }
    play.key("ESC");
    EXPECT_EQ(play.game().settings.teleporterCount, 3);

    play.key("P");
    EXPECT_EQ(play.textRow(20).substr(25, 5), "< 3 >");
    // SPACE must come first: on the parameters screen E changes the teleporter count, while at the
    // menu it opens the editor.
    play.key("SPACE").key("E");
    EXPECT_TRUE(play.shows("EDITOR ARENE")) << play.text();
    // The editor uses playGrid too, so this catches codes that the match left behind in the grid
    // or on the screen.
    for (int y = 1; y <= 21; ++y) {
        for (int x = 1; x <= 38; ++x) {
            EXPECT_EQ(play.cell(x, y), '.') << x << "," << y;
            EXPECT_EQ(play.game().playGrid(x, y), 0) << x << "," << y;
        }
    }
}

TEST(MatchFlow, CrowdedArenaGetsOnlyTheTeleportersItHasRoomFor) {
    // Walls everywhere but one cell where random teleporters may go.
    auto crowded = [](int freeCells) {
        // freeCells is copied into the inner lambda because that lambda is called after the outer
        // call has returned.
        return [freeCells](Game& g) {
            g.settings.arenaKind = 2;
            g.settings.arenaFileName = "FULL";
            g.settings.teleporterCount = 3;
            for (int y = 1; y <= 21; ++y) {
                for (int x = 1; x <= 38; ++x)
                    g.chosenGrid(x, y) = 1;
            }
            // Opens freeCells cells in row 10, from column 20 to the right; 0 leaves the arena
            // full.
            for (int i = 0; i < freeCells; ++i)
                g.chosenGrid(20 + i, 10) = 0;
        };
    };
    {
        MatchScenario play(crowded(0));
        // The start cells are freed in this arena as well, yet no teleporter goes there: they do
        // not count as room. The match has to notice this and go on, not keep drawing for a place.
        EXPECT_TRUE(play.cellsWith(tele).empty());
        EXPECT_EQ(play.textRow(25), player1Prompt);  // nothing to accept
        play.key("ESC");
        EXPECT_EQ(play.game().settings.teleporterCount, 3);
    }
    {
        MatchScenario play(crowded(1));
        // Three are asked for and one fits. No script is needed, as unscripted draws can settle on
        // just this cell.
        EXPECT_EQ(play.cellsWith(tele), (std::vector<CellAt>{{20, 10}}));
        EXPECT_EQ(play.textRow(25), question1);
        play.keys("TAB", "ENTER");
        EXPECT_EQ(play.textRow(25), player1Prompt);
    }
}

TEST(MatchFlow, EscLeavesFromEveryWaitOfTheMatch) {
    // A wait of the match: reach types the keys that lead to it, and prepare changes the settings
    // beforehand. An empty prepare leaves the defaults, which go straight to the start dialogue.
    struct EscCase {
        const char* where;
        std::function<void(MatchScenario&)> reach;
        MatchScenario::Prepare prepare;
    };
    const EscCase cases[] = {
        {"player 1's question", [](MatchScenario&) {}, [](Game& g) { g.settings.arenaKind = 1; }},
        {"player 2's question", [](MatchScenario& p) { p.key("TAB"); },
         [](Game& g) { g.settings.arenaKind = 1; }},
        {"player 1's fire", [](MatchScenario&) {}, {}},
        {"player 2's fire", [](MatchScenario& p) { p.key("TAB"); }, {}},
        {"the round", [](MatchScenario& p) { p.startRound().keys("F", "F"); }, {}},
    };
    for (const EscCase& c : cases) {
        MatchScenario play(c.prepare);
        c.reach(play);
        // Marked after reach, so that consent, cheer and step sounds do not mix with the sound of
        // leaving.
        const auto mark = play.mark();
        play.key("ESC");
        EXPECT_EQ(play.frequenciesSince(mark), e05) << c.where;
        EXPECT_FALSE(play.game().pc.secondTickEnabled()) << c.where;
        // Back at the menu: "S" starts a new match.
        play.game().settings.arenaKind = 0;
        // arenaKind is back at 0 by now, since a random arena would stop at the question instead
        // of player 1's prompt.
        play.key("S");
        EXPECT_EQ(play.textRow(1), scoreboard0) << c.where;
        EXPECT_EQ(play.textRow(25), player1Prompt) << c.where;
    }
}

TEST(MatchFlow, OutOfRangeSettingsPlayAsTheNearestInRange) {
    {
        // A target of 0 would end the match as a draw before the first round.
        MatchScenario play([](Game& g) { g.settings.targetScore = 0; });
        EXPECT_EQ(play.textRow(25), player1Prompt);
        play.startRound();
        play.key("E");
        // From (1, 10), where E has taken fighter 1, 37 steps lead to column 38. One hit ends the
        // match, so the target of 0 was played as 1.
        for (int i = 0; i < 37; ++i)
            play.key("F");  // fighter 1 walks into blade 2
        play.key("SPACE");
        EXPECT_EQ(play.textRow(13).substr(7, 26), "HA VINTO IL GIOCATORE DUE!");
    }
    {
        // Three digits from column 39 on would scroll the whole screen.
        MatchScenario play([](Game& g) { g.settings.timeLimit = 150; });
        play.startRound();
        EXPECT_EQ(play.textRow(1), scoreboard0);
        // 150 is played as 90, and the two digits just fit columns 39 and 40. The scoreboard still
        // being on row 1 shows that the screen did not scroll.
        EXPECT_EQ(play.textRow(25).substr(38), "90");
        EXPECT_EQ(play.code(1, 11), f1);
        play.wait(1.2);
        EXPECT_EQ(play.textRow(25).substr(38), "89");
        play.key("ESC");
        EXPECT_EQ(play.game().settings.timeLimit, 150);  // the player's own setting stays
    }
    {
        // More teleporters than the table holds: three, and the setting comes back.
        MatchScenario play([](Game& g) { g.settings.teleporterCount = 5; });
        // Five are cut to three for the match, but the setting itself is not overwritten.
        EXPECT_EQ(play.cellsWith(tele).size(), 3u);
        play.key("ESC");
        EXPECT_EQ(play.game().settings.teleporterCount, 5);
    }
}
