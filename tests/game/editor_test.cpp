// SPDX-License-Identifier: GPL-3.0-or-later
// The arena editor, driven the way a player drives it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/screens.h"
#include "game/sound/effects.h"
#include "hosts/virtual/virtual_host.h"
#include "services/key_names.h"
#include "support/scenario.h"

namespace {

// Runs the real editor on a virtual host, presses its keys and checks the screen text, the tones,
// playGrid and the files in memory. The Editor fixture starts arenaEditor directly on a grid full
// of leftovers; its helpers walk the cursor and work the load and save prompts, and most of them
// expect the editor to be at its menu. Expected tones come from playing the effect functions on a
// separate machine. Inner cells are compared as letters: '.' empty, '#' wall, 'T' teleporter.
const std::string menuTitle = "- EDITOR ARENE -                        ";
const std::string menuCommands = "(E)dit (L)oad (S)ave l(I)st (N)ew e(X)it";
const std::string loadPrompt = "- EDITOR ARENE - LOAD: >_       <       ";
const std::string savePrompt = "- EDITOR ARENE - SAVE: >_       <       ";
const std::string editCommands = "E=↑ D=↓ S=← F=→ TAB=Muro Q=Telet. e(X)it";
const std::string readError = "ERRORE NELLA LETTURA                    ";
const std::string writeError = "ERRORE NELLA SCRITTURA DEL FILE         ";

// The game's own tile set, so that the arena letters read what a player sees.
void loadTiles(Game& game) {
    std::ifstream in(std::string(VELKARDS_DATA_DIR) + "/VLKDATI.DAT");
    std::stringstream text;
    text << in.rdbuf();
    std::string numbers = text.str();
    // Only commas need replacing, as >> already skips line ends.
    for (char& c : numbers) {
        if (c == ',') c = ' ';
    }
    std::istringstream words(numbers);
    // Tiles are stored one after another from code 1, each as tileWords numbers; code 0 is not in
    // the file.
    for (int code = 1; code <= tileCount; ++code) {
        for (int w = 0; w < tileWords; ++w)
            words >> game.tileTable[code][w];
    }
    // One failed extraction makes the later ones fail too, so this single check covers a missing
    // file, a short one and text that is not a number.
    ASSERT_TRUE(words) << "the tile set did not load";
}

// The tones an effect plays, as the scenario reports them.
std::vector<ToneTicks> effect(void (*play)(Machine&)) {
    // A host of its own keeps these tones out of the scenario being tested.
    VirtualHost host;
    Machine pc(host);
    play(pc);
    std::vector<ToneTicks> out;
    for (const Tone& t : host.tones()) {
        // Turns seconds into ticks and rounds to 1/22 of a tick, so that floating point noise does
        // not spoil an exact comparison: 1.5001 ticks is 33.002 parts, which becomes 33 / 22 =
        // 1.5.
        out.push_back({t.frequency, std::round(t.duration * ticksPerSecond * 22) / 22});
    }
    return out;
}

// Joins the tones of sounds played one after another; the order of the operands is the order
// expected.
std::vector<ToneTicks> operator+(std::vector<ToneTicks> a, const std::vector<ToneTicks>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The editor as the main menu enters it: graphics mode, tile set loaded, and
// whatever an earlier match left in playGrid.
struct Editor {
    explicit Editor(std::map<std::string, std::string> files = {})
        : play(options(std::move(files))) {}

    // Static, because it is called to initialise `play`, before the fixture is complete.
    static Scenario::Options options(std::map<std::string, std::string> files) {
        Scenario::Options o;
        o.files = std::move(files);
        o.entry = [](Game& game) {
            game.pc.setGraphicsMode();
            loadTiles(game);
            // Neither 200 nor 300 is a code the editor uses, so an inner cell it failed to clear
            // would show as '?' in gridInner(), while the border should keep its 200.
            for (auto& code : game.playGrid.cells)
                code = 200;
            game.playGrid(5, 5) = 300;
            // Returns when the player leaves with X; the scenario then counts as finished.
            arenaEditor(game);
            return 0;
        };
        return o;
    }

    // Edit mode from the menu, with the cursor walked to (x, y) from (1, 1).
    Editor& editAt(int x, int y) {
        // Edit mode starts at (1, 1) each time it is entered, so (7, 4) takes 6 steps right and 3
        // down. The editor is left in Edit mode: press X before calling inner(), because the
        // cursor's frame lies over its cell.
        play.key("E");
        for (int i = 1; i < x; ++i)
            play.key("F");
        for (int j = 1; j < y; ++j)
            play.key("D");
        return *this;
    }
    Editor& load(const std::string& name) {
        // Needs the menu. The name is typed without .VLK, which the editor adds. After a good load
        // the menu is back; after a bad one the error line waits for a key.
        play.key("L").type(name).key("ENTER");
        return *this;
    }
    Editor& save(const std::string& name) {
        // Like load(), it starts from the menu, and a failed save leaves the error line up.
        play.key("S").type(name).key("ENTER");
        return *this;
    }

    // The letters of the inner area, and what playGrid holds there.
    std::string shownInner() const {
        std::string s;
        for (int y = 1; y <= 21; ++y) {
            for (int x = 1; x <= 38; ++x)
                s += play.cell(x, y);
        }
        return s;
    }
    std::string gridInner() {
        std::string s;
        for (int y = 1; y <= 21; ++y) {
            for (int x = 1; x <= 38; ++x) {
                const int code = play.game().playGrid(x, y);
                // The code picks its letter from the string; anything outside 0 to 2 becomes '?',
                // which no expected area contains.
                s += code >= 0 && code <= 2 ? ".#T"[code] : '?';
            }
        }
        return s;
    }
    // Fails the test unless screen and grid agree on every inner cell.
    std::string inner() {
        // Returns the letters read from the screen. A disagreement is recorded but does not stop
        // the test.
        std::string shown = shownInner();
        EXPECT_EQ(shown, gridInner()) << "the screen and playGrid disagree";
        return shown;
    }
    static std::string emptyInner() { return std::string(798, '.'); }

    Scenario play;
};

// An arena file with `codes` at the given cells and 0 elsewhere.
std::string arenaFile(const std::map<std::pair<int, int>, std::string>& codes) {
    // Codes are given as text, so a test can also write values the editor never would, such as "5"
    // or "-1".
    std::string out;
    for (int y = 1; y <= 21; ++y) {
        for (int x = 1; x <= 38; ++x) {
            const auto it = codes.find({x, y});
            out += (it == codes.end() ? "0" : it->second) + "\r\n";
        }
    }
    return out;
}

// The inner-area letters with the given cells set.
std::string innerWith(const std::map<std::pair<int, int>, char>& cells) {
    std::string s = Editor::emptyInner();
    // Rows of 38 follow one another, so (7, 4) is letter 3 * 38 + 6 = 120.
    for (auto [at, letter] : cells)
        s[(at.second - 1) * 38 + at.first - 1] = letter;
    return s;
}

TEST(ArenaEditor, EntryShowsAnEmptyArenaWithTheFullBorder) {
    Editor ed;
    EXPECT_EQ(ed.play.textRow(1), menuTitle);
    EXPECT_EQ(ed.play.textRow(25), menuCommands);
    const std::vector<std::string> arena = ed.play.arena();
    // Row 0 is the top border, so inner row y is arena[y] and the bottom border comes last.
    EXPECT_EQ(arena.front(), std::string(40, '#'));
    EXPECT_EQ(arena.back(), std::string(40, '#'));
    for (int y = 1; y <= 21; ++y)
        EXPECT_EQ(arena[y], "#" + std::string(38, '.') + "#") << y;
    EXPECT_EQ(ed.inner(), Editor::emptyInner());
    // The editor leaves the border of playGrid alone: it only draws it.
    EXPECT_EQ(ed.play.game().playGrid(0, 0), 200);
    EXPECT_TRUE(ed.play.tones().empty());
}

TEST(ArenaEditor, OtherKeysInTheMenuDoNothing) {
    Editor ed;
    // ESC and ENTER are among them: neither leaves the editor, and none of these keys makes a
    // sound.
    ed.play.keys("Z", "1", "SPACE", "UP", "ESC", "ENTER");
    EXPECT_FALSE(ed.play.finished());
    EXPECT_EQ(ed.play.textRow(1), menuTitle);
    EXPECT_TRUE(ed.play.tones().empty());
}

TEST(ArenaEditor, ExitLeavesWithE05) {
    Editor ed;
    // Commands work in lower case as well.
    ed.play.key("x");
    EXPECT_TRUE(ed.play.finished());
    EXPECT_EQ(ed.play.toneTicks(), effect(leaveSound));
}

TEST(ArenaEditor, EditModeShowsItsLineAndTheCursorAtOneOne) {
    Editor ed;
    ed.play.key("E");
    EXPECT_EQ(ed.play.toneTicks(), effect(commandSound));
    EXPECT_EQ(ed.play.textRow(25), editCommands);
    // The coordinates begin at the 27th column of the title line, after the part that does not
    // change.
    EXPECT_EQ(ed.play.textRow(1).substr(26), "X= 1   Y= 1   ");
    // The frame: cyan outline, a black ring, the cell's own centre.
    EXPECT_EQ(ed.play.pixel(8, 16), 1);
    EXPECT_EQ(ed.play.pixel(15, 23), 1);
    EXPECT_EQ(ed.play.pixel(9, 17), 0);
    EXPECT_EQ(ed.play.pixel(14, 22), 0);
    ed.play.key("D");
    EXPECT_EQ(ed.play.cell(1, 1), '.');  // the frame went with the cursor
    EXPECT_EQ(ed.play.pixel(8, 16), 0);
    // Cells are 8 pixels square: (1, 1) starts at pixel (8, 16), so one step down puts the frame's
    // corner at (8, 24).
    EXPECT_EQ(ed.play.pixel(8, 24), 1);
    ed.play.key("X");
    EXPECT_EQ(ed.play.textRow(1), menuTitle);
    EXPECT_EQ(ed.play.textRow(25), menuCommands);
}

TEST(ArenaEditor, CursorWrapsAroundTheInnerArea) {
    struct Move {
        const char* key;
        const char* shown;
    };
    // Each move starts where the last one ended, so the order matters: E from row 1 wraps to 21, D
    // returns to 1, and S from column 1 wraps to 38.
    const Move moves[] = {
        {"E", "X= 1   Y= 21"},   {"D", "X= 1   Y= 1 "}, {"S", "X= 38  Y= 1 "},
        {"F", "X= 1   Y= 1 "},   {"e", "X= 1   Y= 21"}, {"f", "X= 2   Y= 21"},
        {"DEL", "X= 1   Y= 21"},  // the Del key's second code is S
    };
    Editor ed;
    ed.play.key("E");
    for (const Move& m : moves) {
        // Taken before each key, so that only the tones of that one move are compared.
        const std::size_t mark = ed.play.mark();
        ed.play.key(m.key);
        EXPECT_EQ(ed.play.textRow(1).substr(26, 12), m.shown) << m.key;
        EXPECT_EQ(ed.play.toneTicksSince(mark), effect(cursorMovedSound)) << m.key;
    }
    ed.play.key("X");
    // Moving over cells must not change them.
    EXPECT_EQ(ed.inner(), Editor::emptyInner());
}

TEST(ArenaEditor, TabTogglesAWall) {
    Editor ed;
    ed.editAt(7, 4);
    std::size_t mark = ed.play.mark();
    ed.play.key("TAB");
    EXPECT_EQ(ed.play.toneTicksSince(mark), effect(wallToggledSound));
    ed.play.key("X");
    EXPECT_EQ(ed.inner(), innerWith({{{7, 4}, '#'}}));
    // The cursor is back at (1, 1) on entering Edit mode again, so the same walk leads to the same
    // cell, and the second TAB removes the wall.
    ed.editAt(7, 4);
    mark = ed.play.mark();
    ed.play.key("TAB");
    EXPECT_EQ(ed.play.toneTicksSince(mark), effect(wallToggledSound));
    ed.play.key("X");
    EXPECT_EQ(ed.inner(), Editor::emptyInner());
}

TEST(ArenaEditor, StartCellsTakeNeitherWallNorTeleporter) {
    Editor ed;
    ed.play.key("E");
    for (int j = 1; j < 11; ++j)
        ed.play.key("D");  // (1, 11)
    std::size_t mark = ed.play.mark();
    ed.play.key("TAB");
    // TAB sounds even where it may not build, while Q on a start cell stays silent.
    EXPECT_EQ(ed.play.toneTicksSince(mark), effect(wallToggledSound));
    mark = ed.play.mark();
    ed.play.key("Q");
    EXPECT_TRUE(ed.play.toneTicksSince(mark).empty());
    // S wraps from (1, 11) to (38, 11), and E goes up one row.
    ed.play.keys("S", "E");  // (38, 10)
    mark = ed.play.mark();
    ed.play.keys("TAB", "Q");
    // Two keys but only one sound: it belongs to TAB.
    EXPECT_EQ(ed.play.toneTicksSince(mark), effect(wallToggledSound));
    // D twice reaches (38, 12), F wraps to (1, 12), and each E goes up one row, through (1, 11) to
    // (1, 10). TAB and Q are tried on the first two of these cells and Q alone on the last two.
    ed.play.keys("D", "D", "TAB", "Q", "F", "TAB", "Q", "E", "Q", "E",
                 "Q");  // (38, 12) ... (1, 10)
    EXPECT_EQ(ed.play.textRow(1).substr(26, 12), "X= 1   Y= 10");
    ed.play.key("X");
    EXPECT_EQ(ed.inner(), Editor::emptyInner());
}

TEST(ArenaEditor, AtMostThreeTeleporters) {
    Editor ed;
    ed.play.key("E");
    for (int i = 0; i < 3; ++i) {
        // Each round places a teleporter and steps right, so the loop fills (1, 1) to (3, 1) and
        // ends on (4, 1).
        const std::size_t mark = ed.play.mark();
        ed.play.keys("Q", "F");
        EXPECT_EQ(ed.play.toneTicksSince(mark),
                  effect(teleporterPlacedSound) + effect(cursorMovedSound));
    }
    std::size_t mark = ed.play.mark();
    ed.play.key("Q");  // (4, 1): a fourth is refused without a sound
    EXPECT_TRUE(ed.play.toneTicksSince(mark).empty());
    EXPECT_EQ(ed.play.game().playGrid(4, 1), 0);  // under the cursor
    // Puts a wall on (4, 1): the limit concerns teleporters only.
    ed.play.key("TAB");
    mark = ed.play.mark();
    ed.play.key("Q");  // on a wall, with three placed: silent as well
    EXPECT_TRUE(ed.play.toneTicksSince(mark).empty());
    EXPECT_EQ(ed.play.game().playGrid(4, 1), 1);
    // Q on a teleporter takes it away, which brings the count from 3 down to 2 and makes room for
    // the one placed at (4, 1) below.
    ed.play.keys("TAB", "S", "Q");  // the wall goes; Q removes (3, 1)
    EXPECT_EQ(ed.play.game().playGrid(3, 1), 0);
    mark = ed.play.mark();
    ed.play.keys("F", "Q");  // and (4, 1) now takes one
    EXPECT_EQ(ed.play.toneTicksSince(mark),
              effect(cursorMovedSound) + effect(teleporterPlacedSound));
    ed.play.key("X");
    EXPECT_EQ(ed.inner(), innerWith({{{1, 1}, 'T'}, {{2, 1}, 'T'}, {{4, 1}, 'T'}}));
}

TEST(ArenaEditor, TabLeavesATeleporterAndQLeavesAWall) {
    Editor ed;
    // Q puts a teleporter on (1, 1) and TAB there changes nothing; F moves to (2, 1), where TAB
    // builds a wall.
    ed.play.key("E").keys("Q", "TAB", "F", "TAB");
    const std::size_t mark = ed.play.mark();
    ed.play.key("Q");  // on a wall: nothing changes, but it sounds
    // No teleporter is added, yet the sound plays because fewer than three are placed; with three
    // it would be silent.
    EXPECT_EQ(ed.play.toneTicksSince(mark), effect(teleporterPlacedSound));
    ed.play.key("X");
    EXPECT_EQ(ed.inner(), innerWith({{{1, 1}, 'T'}, {{2, 1}, '#'}}));
}

TEST(ArenaEditor, NewEmptiesTheArena) {
    Editor ed;
    // Leaves a wall at (3, 3) and a teleporter at (4, 3), so both kinds must disappear.
    ed.editAt(3, 3).play.keys("TAB", "F", "Q", "X");
    const std::size_t mark = ed.play.mark();
    ed.play.key("N");
    EXPECT_EQ(ed.play.toneTicksSince(mark), effect(commandSound));
    EXPECT_EQ(ed.inner(), Editor::emptyInner());
    EXPECT_EQ(ed.play.textRow(1), menuTitle);
    EXPECT_EQ(ed.play.arena().front(), std::string(40, '#'));
    // The teleporter count went with it: three more fit.
    ed.play.key("E").keys("Q", "F", "Q", "F", "Q", "X");
    EXPECT_EQ(ed.inner(), innerWith({{{1, 1}, 'T'}, {{2, 1}, 'T'}, {{3, 1}, 'T'}}));
}

TEST(ArenaEditor, SavedArenaLoadsBackIdentical) {
    Editor ed;
    // Walls go to (1, 1) and (38, 4), teleporters to (1, 2), (1, 4) and (37, 4); the first S wraps
    // from column 1 to 38. Rows 10 to 12 are avoided, since their outer cells are start cells.
    ed.editAt(1, 1).play.keys("TAB", "D", "Q", "D", "D", "Q", "S", "TAB", "S", "Q", "X");
    const std::string built = ed.inner();
    ed.save("walls");
    EXPECT_EQ(ed.play.textRow(1), menuTitle);
    // Typed in lower case, but the file is found under the upper-case name.
    const std::string saved = ed.play.file("WALLS.VLK");
    EXPECT_EQ(saved.size(), 2394u);
    EXPECT_EQ(saved.substr(0, 3), "1\r\n");
    // Saving must not alter the arena being edited.
    EXPECT_EQ(ed.inner(), built);

    // Empties the arena first, so that a load which did nothing could not pass.
    ed.play.key("N");
    ed.load("WALLS");
    EXPECT_EQ(ed.play.textRow(1), menuTitle);
    EXPECT_EQ(ed.inner(), built);
    // Three teleporters came back with it: a fourth is refused.
    ed.editAt(10, 10);
    const std::size_t mark = ed.play.mark();
    ed.play.key("Q");
    EXPECT_TRUE(ed.play.toneTicksSince(mark).empty());
    ed.play.key("X");
    EXPECT_EQ(ed.inner(), built);
}

TEST(ArenaEditor, SaveAndLoadSoundTheirSteps) {
    Editor ed;
    std::size_t mark = ed.play.mark();
    ed.play.key("S");
    EXPECT_EQ(ed.play.textRow(1), savePrompt);
    ed.play.type("A");
    // Marked after the name is typed, so that only the sounds of ENTER are compared.
    mark = ed.play.mark();
    ed.play.key("ENTER");
    EXPECT_EQ(ed.play.toneTicksSince(mark), effect(nameTypedSound) + effect(leaveSound));
    mark = ed.play.mark();
    // The load that follows reads the A.VLK just saved, and so ends with the same two sounds as
    // the save.
    ed.play.key("L");
    EXPECT_EQ(ed.play.toneTicksSince(mark), effect(commandSound));
    EXPECT_EQ(ed.play.textRow(1), loadPrompt);
    ed.play.type("A");
    mark = ed.play.mark();
    ed.play.key("ENTER");
    EXPECT_EQ(ed.play.toneTicksSince(mark), effect(nameTypedSound) + effect(leaveSound));
}

// An empty name cancels the command, with the same two sounds as a completed one. After S there
// must be no file at all.
TEST(ArenaEditor, EnterAtOnceAtAPromptChangesNothing) {
    for (const char* command : {"L", "S"}) {
        Editor ed;
        ed.editAt(5, 6).play.keys("TAB", "X");
        const std::string built = ed.inner();
        ed.play.key(command);
        const std::size_t mark = ed.play.mark();
        ed.play.key("ENTER");
        EXPECT_EQ(ed.play.toneTicksSince(mark), effect(nameTypedSound) + effect(leaveSound))
            << command;
        EXPECT_EQ(ed.play.textRow(1), menuTitle) << command;
        EXPECT_EQ(ed.play.textRow(25), menuCommands) << command;
        EXPECT_EQ(ed.inner(), built) << command;
        EXPECT_TRUE(ed.play.fileNames().empty()) << command;
    }
}

TEST(ArenaEditor, MissingFileShowsTheReadErrorThenAnEmptyArena) {
    Editor ed({{"GOOD.VLK", arenaFile({{{4, 4}, "1"}, {{9, 9}, "2"}})}});
    // Loads a wall and a teleporter first, so that the failed load has something to clear.
    ed.load("GOOD");
    EXPECT_EQ(ed.inner(), innerWith({{{4, 4}, '#'}, {{9, 9}, 'T'}}));
    ed.play.key("L").type("NOSUCH");
    const std::size_t mark = ed.play.mark();
    ed.play.key("ENTER");
    EXPECT_EQ(ed.play.toneTicksSince(mark), effect(nameTypedSound) + effect(fileErrorSound));
    EXPECT_EQ(ed.play.textRow(1), readError);
    // The arena is already empty while the error is on the screen, before any key is pressed.
    EXPECT_EQ(ed.inner(), Editor::emptyInner());
    ed.play.key("SPACE");
    // Any key after the error leads back to the prompt, not to the menu; ENTER with no name leaves
    // from there.
    EXPECT_EQ(ed.play.textRow(1), loadPrompt);
    EXPECT_EQ(ed.inner(), Editor::emptyInner());
    ed.play.key("ENTER");
    EXPECT_EQ(ed.play.textRow(1), menuTitle);
    // The count went too: three teleporters fit.
    ed.play.key("E").keys("Q", "F", "Q", "F", "Q", "X");
    EXPECT_EQ(ed.inner(), innerWith({{{1, 1}, 'T'}, {{2, 1}, 'T'}, {{3, 1}, 'T'}}));
}

TEST(ArenaEditor, FailedSaveShowsTheWriteErrorAndKeepsBothArenas) {
    const std::string old = arenaFile({{{2, 2}, "1"}});
    Editor ed({{"KEEP.VLK", old}});
    ed.editAt(6, 6).play.keys("TAB", "F", "Q", "X");
    const std::string built = ed.inner();
    // The write fails partway through the arena's numbers, when a direct overwrite would already
    // have spoiled the old file.
    ed.play.faults().failWritesFrom = 300;
    ed.play.key("S").type("KEEP");
    const std::size_t mark = ed.play.mark();
    ed.play.key("ENTER");
    EXPECT_EQ(ed.play.toneTicksSince(mark), effect(nameTypedSound) + effect(fileErrorSound));
    EXPECT_EQ(ed.play.textRow(1), writeError);
    EXPECT_EQ(ed.play.file("KEEP.VLK"), old);
    ed.play.key("A");
    EXPECT_EQ(ed.play.textRow(1), savePrompt);
    // The fault is still set, but an empty name writes nothing, so this ENTER brings no second
    // error.
    ed.play.key("ENTER");
    EXPECT_EQ(ed.play.textRow(1), menuTitle);
    // Unlike a failed load, a failed save leaves the edited arena as it was.
    EXPECT_EQ(ed.inner(), built);
    EXPECT_EQ(ed.play.file("KEEP.VLK"), old);
    // One name means that no half-written file stayed beside the old one.
    EXPECT_EQ(ed.play.fileNames().size(), 1u);
}

TEST(ArenaEditor, FileListWithNothingToShow) {
    Editor ed;
    ed.editAt(3, 3).play.keys("TAB", "X");
    std::size_t mark = ed.play.mark();
    ed.play.key("I");
    EXPECT_EQ(ed.play.toneTicksSince(mark), effect(commandSound));
    EXPECT_EQ(ed.play.textRow(1), std::string(40, ' '));
    EXPECT_EQ(ed.play.textRow(2), std::string(40, ' '));
    EXPECT_EQ(ed.play.textRow(3).substr(0, 20), "NESSUN FILE PRESENTE");
    EXPECT_EQ(ed.play.pixel(100, 3), 1);
    EXPECT_EQ(ed.play.pixel(100, 4), 2);
    EXPECT_EQ(ed.play.pixel(100, 195), 2);
    EXPECT_EQ(ed.play.pixel(100, 196), 1);
    mark = ed.play.mark();
    ed.play.key("Q");
    EXPECT_EQ(ed.play.toneTicksSince(mark), effect(leaveSound));
    EXPECT_EQ(ed.play.textRow(1), menuTitle);
    EXPECT_EQ(ed.play.textRow(25), menuCommands);
    EXPECT_EQ(ed.play.arena().back(), std::string(40, '#'));
    // The list covered the arena on the screen, so the wall must come back both there and in
    // playGrid.
    EXPECT_EQ(ed.inner(), innerWith({{{3, 3}, '#'}}));
}

// Keys already in the keyboard buffer when the list is shown do not dismiss it;
// the next key pressed does. Here they reach the buffer while the sound of the
// I command waits for the leaveSound before it.
TEST(ArenaEditor, FileListDiscardsKeysTypedBeforeIt) {
    Editor ed;
    ed.play.key("E");
    VirtualHost& host = ed.play.host();
    const double now = host.now();
    const double soundsPlaying = now + 1.5 / ticksPerSecond;
    for (auto [name, at] :
         {std::pair{"X", now}, {"I", now}, {"N", soundsPlaying}, {"E", soundsPlaying}}) {
        // keyByName gives an optional; these four names are known, so it is read without a check.
        const PcKey key = keyByName(name)->key;
        host.keyDown(key, at);
        host.keyUp(key, at);
    }
    ed.play.wait(1);
    // The list is still up after a second, so the waiting N and E did not dismiss it.
    EXPECT_EQ(ed.play.textRow(3).substr(0, 20), "NESSUN FILE PRESENTE");
    ed.play.key("SPACE");
    EXPECT_EQ(ed.play.textRow(1), menuTitle);
    EXPECT_EQ(ed.play.textRow(25), menuCommands);  // the E went too: no Edit mode
}

TEST(ArenaEditor, FileListShowsTheArenasThenTheSameArena) {
    Editor ed({{"ONE.VLK", arenaFile({})}, {"readme.txt", "x"}});
    ed.play.key("I");
    // The name is padded to 8 columns before its extension. The text file in the same directory is
    // not listed.
    EXPECT_TRUE(ed.play.shows("ONE     .VLK"));
    EXPECT_FALSE(ed.play.shows("README"));
    ed.play.key("SPACE");
    EXPECT_EQ(ed.play.textRow(1), menuTitle);
    EXPECT_EQ(ed.inner(), Editor::emptyInner());
}

TEST(ArenaEditor, LoadedTeleportersCountAfterTheFileList) {
    Editor ed({{"TWO.VLK", arenaFile({{{10, 5}, "2"}, {{20, 5}, "2"}, {{30, 8}, "1"}})}});
    ed.load("TWO");
    ed.play.keys("I", "SPACE");
    const std::string loaded = innerWith({{{10, 5}, 'T'}, {{20, 5}, 'T'}, {{30, 8}, '#'}});
    EXPECT_EQ(ed.inner(), loaded);
    // With two teleporters loaded, Q at (1, 1) places the third and the one at (2, 1) is refused.
    // Had the list reset the count, (2, 1) would hold one as well.
    ed.play.key("E").keys("Q", "F", "Q", "X");
    std::string expected = loaded;
    expected[0] = 'T';
    EXPECT_EQ(ed.inner(), expected);
}

// Files that no editor wrote: what the editor shows, and the arena that survives.
TEST(ArenaEditor, BadArenaFilesNeverHurtTheEditor) {
    std::string fiveTeleporters;
    // The teleporters stand at numbers 50, 150, 250 and so on. The first three survive the load:
    // 50 is (13, 2), 150 is (37, 4) and 250 is (23, 7).
    for (int n = 0; n < 798; ++n)
        fiveTeleporters += (n % 100 == 50 ? "2" : "0") + std::string("\r\n");
    std::string oneLine;
    // All 798 numbers on one line without a line end; number 39 is cell (2, 2).
    for (int n = 0; n < 798; ++n)
        oneLine += (n == 39 ? "1" : "0") + std::string(",");
    std::string walledStarts = arenaFile({{{1, 10}, "1"}, {{1, 11}, "1"}, {{38, 12}, "2"}});
    // Each line has 3 bytes, so cutting the last 3 leaves 797 numbers, and good.substr(3) drops
    // the first, whose place a bad item then takes. Those files keep 798 items, and only the bad
    // one can be the cause of the error.
    const std::string good = arenaFile({{{2, 2}, "1"}});

    struct Case {
        const char* what;
        std::string name;     // as typed
        std::string content;  // "" with isDirectory: a directory of that name
        bool loads;
        std::string shown;  // the inner area after the load (or after the error)
        bool isDirectory = false;
    };
    const Case cases[] = {
        {"797 numbers", "SHORT", good.substr(0, good.size() - 3), false, Editor::emptyInner()},
        {"800 numbers", "LONG", good + "1\r\n1\r\n", true, innerWith({{{2, 2}, '#'}})},
        {"one line with commas", "COMMAS", oneLine, true, innerWith({{{2, 2}, '#'}})},
        {"70000", "BIG", "70000\r\n" + good.substr(3), false, Editor::emptyInner()},
        {"letters", "WORDS", "MURO\r\n" + good.substr(3), false, Editor::emptyInner()},
        {"a binary file", "BINARY", std::string("\x89PNG\r\n\x1a\n\0\0\0", 11), false,
         Editor::emptyInner()},
        {"an empty file", "EMPTY", "", false, Editor::emptyInner()},
        {"a directory", "X", "", false, Editor::emptyInner(), true},
        {"a name with a blank", "MY ARENA", good, true, innerWith({{{2, 2}, '#'}})},
        {"five teleporters", "FIVE", fiveTeleporters, true,
         innerWith({{{13, 2}, 'T'}, {{37, 4}, 'T'}, {{23, 7}, 'T'}})},
        {"codes 5 and -1", "ODD", arenaFile({{{3, 3}, "5"}, {{4, 3}, "-1"}, {{5, 3}, "1"}}), true,
         innerWith({{{5, 3}, '#'}})},
        {"walls on the start cells", "STARTS", walledStarts, true,
         innerWith({{{1, 10}, '#'}, {{1, 11}, '#'}, {{38, 12}, 'T'}})},
    };
    for (const Case& c : cases) {
        std::map<std::string, std::string> files;
        if (!c.isDirectory) files[c.name + ".VLK"] = c.content;
        Editor ed(files);
        if (c.isDirectory) ed.play.makeDirectory(c.name + ".VLK");
        // A wall at (20, 20), which no expected area contains, so a load that left old cells
        // behind would fail.
        ed.editAt(20, 20).play.keys("TAB", "X");  // something for a failed load to clear
        ed.load(c.name);
        if (c.loads) {
            EXPECT_EQ(ed.play.textRow(1), menuTitle) << c.what;
        } else {
            EXPECT_EQ(ed.play.textRow(1), readError) << c.what;
            // The first key goes from the error to the prompt; ENTER without a name then returns
            // to the menu, where inner() can be read.
            ed.play.key("SPACE");
            EXPECT_EQ(ed.play.textRow(1), loadPrompt) << c.what;
            ed.play.key("ENTER");
        }
        EXPECT_EQ(ed.inner(), c.shown) << c.what;
        EXPECT_EQ(ed.play.arena().front(), std::string(40, '#')) << c.what;
        // The editor goes on working, and its rules hold for what was loaded.
        ed.play.key("E").keys("D", "D", "D", "D", "D", "D", "D", "D", "D", "TAB", "Q", "X");
        const std::string after = ed.inner();
        // Nine steps down lead to (1, 10), a start cell. TAB and Q must leave it as loaded, even
        // where the file had put a wall on it.
        EXPECT_EQ(after.substr(9 * 38, 1), c.shown.substr(9 * 38, 1)) << c.what << ": (1, 10)";
        EXPECT_LE(std::count(after.begin(), after.end(), 'T'), 3) << c.what;
        // Leaves from the menu, which shows that the bad file did not get the editor stuck.
        ed.play.key("X");
        EXPECT_TRUE(ed.play.finished()) << c.what;
    }
}

}  // namespace
