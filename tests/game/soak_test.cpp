// SPDX-License-Identifier: GPL-3.0-or-later
// Long play on the virtual host: random key storms over every screen with the
// game's invariants checked at every wait, and a thousand whole matches in a row
// with memory that stays put. The game runs on this thread; the host's driver,
// called whenever the game is idle, checks and presses the next key.
//
// VELKARDS_SOAK_HOURS sets the virtual hours each storm seed plays (default a
// short run for every build); VELKARDS_SOAK_MATCHES the matches in a row.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/screens.h"
#include "hosts/virtual/screen_report.h"
#include "hosts/virtual/virtual_host.h"
#include "services/key_names.h"
#include "support/shipped_data.h"

namespace {

double envNumber(const char* name, double fallback) {
    const char* value = std::getenv(name);
    if (!value || !*value) return fallback;
    char* end = nullptr;
    const double n = std::strtod(value, &end);
    return (end && *end == '\0' && n > 0) ? n : fallback;
}

constexpr int borderCells = 2 * arenaWidth + 2 * (arenaHeight - 2);

bool isTeleporterEntry(const Game& game, int x, int y) {
    for (int i = 1; i <= 3; ++i) {
        if (game.teleX[i] == x && game.teleY[i] == y) return true;
    }
    return false;
}

// Everything that must hold whenever the game waits. Returns what is broken.
std::vector<std::string> brokenInvariants(const Game& game) {
    std::vector<std::string> broken;
    auto fail = [&](const std::string& what) { broken.push_back(what); };

    const MatchSettings& s = game.settings;
    if (s.targetScore < 1 || s.targetScore > 9) fail("targetScore out of range");
    if (s.speedLevel < 1 || s.speedLevel > 3) fail("speedLevel out of range");
    if (s.rangeLevel < 1 || s.rangeLevel > 3) fail("rangeLevel out of range");
    if (s.timeLimit < 0 || s.timeLimit > 90 || s.timeLimit % 10 != 0 ||
        (s.timeLimit > 0 && s.timeLimit < 10)) {
        fail("timeLimit out of range");
    }
    if (s.arenaKind < 0 || s.arenaKind > 2) fail("arenaKind out of range");
    if (s.arenaKind == 2 && s.arenaFileName.empty()) fail("file arena without a file");
    if (s.teleporterCount < 0 || s.teleporterCount > 3) fail("teleporterCount out of range");
    if (s.arenaFileName.size() > 8 ||
        !std::all_of(s.arenaFileName.begin(), s.arenaFileName.end(), [](char c) {
            return c == ' ' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
        })) {
        fail("arenaFileName '" + s.arenaFileName + "' is no typed name");
    }

    int chosenTeleporters = 0;
    for (int y = 1; y <= 21; ++y) {
        for (int x = 1; x <= 38; ++x) {
            const std::int16_t c = game.chosenGrid(x, y);
            if (c < 0 || c > 2) fail("chosenGrid holds code " + std::to_string(c));
            chosenTeleporters += c == teleporterCell;
        }
    }
    if (chosenTeleporters > 3) fail("chosenGrid holds more than three teleporters");

    // The editor's arena (codes 0-2) or the match's (codes 0, 1, 100-300).
    int editorTeleporters = 0, matchTeleporters = 0, matchPieces = 0;
    for (int y = 0; y < arenaHeight; ++y) {
        for (int x = 0; x < arenaWidth; ++x) {
            const std::int16_t c = game.playGrid(x, y);
            switch (c) {
                case 0:
                case 1:
                    break;
                case 2:
                    ++editorTeleporters;
                    break;
                case 300:
                    ++matchTeleporters;
                    if (!isTeleporterEntry(game, x, y)) {
                        fail("teleporter at (" + std::to_string(x) + ", " + std::to_string(y) +
                             ") missing from the table");
                    }
                    break;
                case 100:
                case 101:
                case 200:
                case 201:
                    ++matchPieces;
                    break;
                default:
                    fail("playGrid holds code " + std::to_string(c));
            }
        }
    }
    if (editorTeleporters > 3) fail("the editor's arena holds more than three teleporters");
    if (matchTeleporters > 3) fail("the match's arena holds more than three teleporters");
    if (editorTeleporters > 0 && (matchTeleporters > 0 || matchPieces > 0)) {
        fail("editor and match codes mixed in playGrid");
    }
    // Nothing but a match writes the border, and it writes walls all round.
    const bool matchPlayed = matchTeleporters > 0 || matchPieces > 0;
    int borderWalls = 0;
    for (int x = 0; x < arenaWidth; ++x)
        borderWalls += (game.playGrid(x, 0) == 1) + (game.playGrid(x, arenaHeight - 1) == 1);
    for (int y = 1; y < arenaHeight - 1; ++y)
        borderWalls += (game.playGrid(0, y) == 1) + (game.playGrid(arenaWidth - 1, y) == 1);
    if (matchPlayed && borderWalls != borderCells) fail("a border cell of the match is not a wall");
    if (borderWalls != 0 && borderWalls != borderCells) fail("the border is partly walls");

    const Screen& screen = game.pc.screen();
    if (screen.cursorRow() < 1 || screen.cursorRow() > 25 || screen.cursorCol() < 1 ||
        screen.cursorCol() > 41) {
        fail("text cursor at (" + std::to_string(screen.cursorRow()) + ", " +
             std::to_string(screen.cursorCol()) + ")");
    }
    return broken;
}

std::string screenText(const Game& game) {
    std::string all = "the screen:\n";
    for (const std::string& row : screenTextRows(game.pc.screen()))
        all += "|" + row + "|\n";
    return all;
}

// Which screen the game shows, told by its texts, so that a storm can show it
// went everywhere.
enum Place { menuOrOther, help, parameters, loadPage, editor, editorList, match, places };
constexpr const char* placeNames[places] = {"menu",   "help",      "parameters", "load page",
                                            "editor", "file list", "match"};

Place placeShown(const Game& game) {
    const std::vector<std::string> rows = screenTextRows(game.pc.screen());
    auto on = [&](int row, std::string_view text) {
        return rows[row - 1].find(text) != std::string::npos;
    };
    auto anywhere = [&](std::string_view text) {
        for (const std::string& row : rows) {
            if (row.find(text) != std::string::npos) return true;
        }
        return false;
    };
    if (on(1, "EDITOR ARENE")) return editor;
    if (on(1, "GIOCATORE") || on(25, "GIOCATORE") || on(25, "PREMI SPAZIO")) return match;
    if (on(23, "LOAD ARENA")) return loadPage;
    if (on(24, "PREMI SPAZIO PER TORNARE AL MENU")) return parameters;
    if (anywhere("Bytes free") || anywhere("NESSUN FILE PRESENTE")) return editorList;
    if (anywhere("e(X)it")) return help;
    return menuOrOther;
}

// The keys a storm presses, by script name, each with a weight.
struct WeightedKey {
    const char* name;
    int weight;
};
constexpr WeightedKey stormKeys[] = {
    // The menu's commands and the keys every screen reads.
    {"P", 30},
    {"I", 12},
    {"S", 30},
    {"E", 40},
    {"X", 14},
    {"ESC", 5},
    {"TAB", 40},
    {"ENTER", 40},
    {"SPACE", 30},
    {"BACKSPACE", 10},
    // The editor, the parameters screen, the fighters.
    {"L", 25},
    {"N", 8},
    {"D", 30},
    {"F", 30},
    {"Q", 15},
    {"V", 8},
    {"G", 8},
    {"T", 8},
    {"A", 12},
    {"KP8", 20},
    {"KP2", 20},
    {"KP4", 20},
    {"KP6", 20},
    {"KP5", 5},
    {"KPENTER", 10},
    {"8", 5},
    {"2", 5},
    {"4", 5},
    {"6", 5},
    {"0", 3},
    {"9", 3},
    {"B", 4},
    {"Z", 4},
    {"R", 4},
    {"1", 4},
    // Extended and odd keys: each arrives as two results.
    {"UP", 6},
    {"DOWN", 6},
    {"LEFT", 6},
    {"RIGHT", 6},
    {"HOME", 2},
    {"END", 2},
    {"PGUP", 2},
    {"PGDN", 2},
    {"INS", 2},
    {"DEL", 2},
    {"F1", 2},
    {"F10", 2},
    {"F12", 2},
    {".", 2},
    {"-", 2},
    {",", 2},
    {"/", 2},
    {"KP0", 3},
    {"KP9", 3},
};

// The few names a storm types, so that saves, loads and listings meet each other.
constexpr const char* stormNames[] = {"A", "B", "ARENA1", "Z 9"};

class Storm {
public:
    explicit Storm(unsigned seed) : rng_(seed) {
        putShippedDataFiles(disk_);
        for (const WeightedKey& k : stormKeys) {
            keys_.push_back(*keyByName(k.name));
            names_.push_back(k.name);
            weights_.push_back(k.weight);
        }
        pick_ = std::discrete_distribution<int>(weights_.begin(), weights_.end());
    }

    // Plays programs one after the other until `virtualSeconds` have passed.
    void play(double virtualSeconds) {
        while (played_ < virtualSeconds && !::testing::Test::HasFailure()) {
            runOneProgram(virtualSeconds - played_);
        }
    }

    double played() const { return played_; }
    long keysPressed() const { return keysPressed_; }
    long programs() const { return programs_; }
    long checks() const { return checks_; }
    long visits(Place p) const { return visits_[p]; }
    std::vector<std::string> fileNames() const { return disk_.names(*disk_.options().arenas); }

private:
    void runOneProgram(double budget) {
        // One disk for every run, as one directory on a PC: what a run saved,
        // the next one finds.
        VirtualHost host(VirtualHost::Options{.toneCap = 0, .keepFrames = false, .files = &disk_});
        Game game(host);
        const double start = host.now();
        bool brokenSeen = false;

        host.setDriver([&] {
            ++checks_;
            ++visits_[placeShown(game)];
            for (const std::string& what : brokenInvariants(game)) {
                if (!brokenSeen) {
                    ADD_FAILURE() << what << "\n" << recentKeys() << "\n" << screenText(game);
                }
                brokenSeen = true;
            }
            if (brokenSeen || host.now() - start >= budget) {
                host.closeWindow();
                return;
            }
            nextStep(host);
            // The watchdog: the game must be idle again within the hang margin.
            host.setTimeLimit(std::max(host.now(), host.resumeTime()) + hangMargin);
        });
        host.setTimeLimit(host.now() + hangMargin);

        int status = -1;
        try {
            status = runGame(game);
        } catch (const GameHung& hung) {
            ADD_FAILURE() << "the game hung: " << hung.what() << "\n"
                          << recentKeys() << "\n"
                          << screenText(game);
        }
        // The window closed or the player left: either way a clean end.
        EXPECT_EQ(status, 0) << recentKeys();
        EXPECT_EQ(game.pc.keyboardLocks(), 0);
        played_ += host.now() - start;
        ++programs_;
    }

    void nextStep(VirtualHost& host) {
        std::uniform_real_distribution<double> unit(0, 1);
        const double roll = unit(rng_);
        double busy = 0;
        if (roll < 0.04) {
            // A name typed in one go, then Enter: it meets the prompts.
            const std::string name = stormNames[rng_() % std::size(stormNames)];
            for (char c : name) {
                const std::string one = c == ' ' ? "SPACE" : std::string(1, c);
                tap(host, *keyByName(one), one);
            }
            tap(host, *keyByName("ENTER"), "ENTER");
        } else if (roll < 0.10) {
            // A key held down while the PC's typematic repeat runs. Its release
            // is queued now: the game may be busy (a tone, a repeat already
            // waiting) when it comes, as it would be under a real hand.
            const int k = pick_(rng_);
            busy = 0.2 + 3 * unit(rng_);
            press(host, keys_[k], host.now());
            release(host, keys_[k], host.now() + busy);
            ++keysPressed_;
            remember(std::string("hold ") + names_[k]);
        } else {
            const int k = pick_(rng_);
            tap(host, keys_[k], names_[k]);
        }
        host.resumeAt(host.now() + busy + gap(unit));
    }

    // Mostly quick keys, sometimes a pause, now and then a long wait in which
    // blades fly, teleporters blink and time limits run out.
    double gap(std::uniform_real_distribution<double>& unit) {
        const double r = unit(rng_);
        if (r < 0.85) return 0.02 + 0.4 * unit(rng_);
        if (r < 0.98) return 1 + 10 * unit(rng_);
        return 30 + 270 * unit(rng_);
    }

    void press(VirtualHost& host, const KeyChord& chord, double at) {
        if (chord.shift) host.keyDown(PcKey::leftShift, at);
        host.keyDown(chord.key, at);
    }
    void release(VirtualHost& host, const KeyChord& chord, double at) {
        host.keyUp(chord.key, at);
        if (chord.shift) host.keyUp(PcKey::leftShift, at);
    }
    void tap(VirtualHost& host, const KeyChord& chord, const std::string& name) {
        press(host, chord, host.now());
        release(host, chord, host.now());
        ++keysPressed_;
        remember("key " + name);
    }

    void remember(std::string what) {
        recent_.push_back(std::move(what));
        if (recent_.size() > 40) recent_.pop_front();
    }
    std::string recentKeys() const {
        std::ostringstream out;
        out << "last keys:";
        for (const std::string& k : recent_)
            out << " [" << k << "]";
        return out.str();
    }

    std::mt19937 rng_;
    std::vector<KeyChord> keys_;
    std::vector<const char*> names_;
    std::vector<int> weights_;
    std::discrete_distribution<int> pick_;
    MemoryFileSystem disk_;
    std::deque<std::string> recent_;
    double played_ = 0;
    long keysPressed_ = 0;
    long programs_ = 0;
    long checks_ = 0;
    std::array<long, places> visits_{};
};

class KeyStorm : public ::testing::TestWithParam<unsigned> {};

TEST_P(KeyStorm, EveryScreenSurvivesAndKeepsItsInvariants) {
    const double hours = envNumber("VELKARDS_SOAK_HOURS", 10);
    Storm storm(GetParam());
    storm.play(hours * 3600);

    std::cout << "seed " << GetParam() << ": " << storm.played() / 3600 << " virtual hours, "
              << storm.keysPressed() << " keys, " << storm.programs() << " program runs, "
              << storm.checks() << " checks;";
    for (int p = 0; p < places; ++p)
        std::cout << " " << placeNames[p] << " " << storm.visits(static_cast<Place>(p));
    std::cout << "\n";
    EXPECT_GE(storm.played(), hours * 3600);
    // A storm that never got past the menu would prove little.
    EXPECT_GT(storm.keysPressed(), 200 * hours);
    for (int p = 0; p < places; ++p)
        EXPECT_GT(storm.visits(static_cast<Place>(p)), 0) << "never saw the " << placeNames[p];
    // The storm's saves: names typed at the editor's Save prompt.
    int arenaFiles = 0;
    for (const std::string& name : storm.fileNames())
        arenaFiles += name.ends_with(".VLK");
    std::cout << "  arena files saved: " << arenaFiles << "\n";
}

INSTANTIATE_TEST_SUITE_P(Seeds, KeyStorm, ::testing::Values(1u, 7u, 1989u, 424242u));

long residentKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

// Plays whole matches from the menu, reading the screen to know what to press:
// fighter 1 takes its blade, steps right and throws it at fighter 2, round after
// round, until the result screen sends both players back to the menu.
class MatchPlayer {
public:
    MatchPlayer(VirtualHost& host, Game& game) : host_(host), game_(game) {}

    void onIdle() {
        const std::vector<std::string> rows = screenTextRows(game_.pc.screen());
        const std::string& bottom = rows[24];
        if (atMenu_) {
            tap(PcKey::s);
            atMenu_ = false;
            step_ = 0;
        } else if (bottom.find("GIOCATORE UNO PREMI FUOCO") != std::string::npos) {
            tap(PcKey::tab);
        } else if (bottom.find("GIOCATORE DUE PREMI FUOCO") != std::string::npos) {
            tap(PcKey::enter);
            step_ = 0;
        } else if (bottom.find("PREMI SPAZIO PER CONTINUARE") != std::string::npos) {
            tap(PcKey::space);
            ++rounds_;
        } else if (bottom.find("PREMI SPAZIO PER TORNARE AL MENU") != std::string::npos) {
            tap(PcKey::space);
            ++matches_;
            atMenu_ = true;
        } else {
            // In the round: D and E pick the blade up, F faces fighter 2, TAB throws.
            constexpr PcKey plan[] = {PcKey::d, PcKey::e, PcKey::f, PcKey::tab};
            if (step_ < 4) {
                tap(plan[step_++]);
            } else {
                host_.resumeAt(host_.now() + 0.5);  // the blade is on its way
            }
        }
        host_.setTimeLimit(std::max(host_.now(), host_.resumeTime()) + hangMargin);
    }

    long matches() const { return matches_; }
    long rounds() const { return rounds_; }

private:
    void tap(PcKey key) {
        host_.keyDown(key);
        host_.keyUp(key);
    }

    VirtualHost& host_;
    Game& game_;
    bool atMenu_ = true;
    int step_ = 0;
    long matches_ = 0;
    long rounds_ = 0;
};

TEST(MatchSoak, AThousandMatchesInARowWithSteadyMemory) {
    const long total = static_cast<long>(envNumber("VELKARDS_SOAK_MATCHES", 1000));
    const long early = std::max(1L, total / 10);
    VirtualHost host(VirtualHost::Options{.toneCap = 0, .keepFrames = false});
    putShippedDataFiles(host.memoryFiles());
    Game game(host);
    MatchPlayer player(host, game);
    long rssEarly = 0, rssLate = 0;
    bool invariantsHeld = true;

    host.setDriver([&] {
        for (const std::string& what : brokenInvariants(game)) {
            if (invariantsHeld) ADD_FAILURE() << what << " in match " << player.matches() + 1;
            invariantsHeld = false;
        }
        if (player.matches() == early && rssEarly == 0) rssEarly = residentKilobytes();
        if (player.matches() == total || !invariantsHeld) {
            rssLate = residentKilobytes();
            host.closeWindow();
            return;
        }
        player.onIdle();
    });
    host.setTimeLimit(host.now() + hangMargin);
    try {
        EXPECT_EQ(runGame(game), 0);
    } catch (const GameHung& hung) {
        FAIL() << "the game hung in match " << player.matches() + 1 << ": " << hung.what();
    }

    ASSERT_EQ(player.matches(), total);
    EXPECT_EQ(player.rounds(), total * 5);  // target score 5, every throw a hit
    std::cout << total << " matches, " << (host.now() - host.startTime()) / 3600
              << " virtual hours; resident memory " << rssEarly << " kB after match " << early
              << ", " << rssLate << " kB after match " << total << "\n";
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer holds freed blocks in quarantine (hundreds of MB) and its
    // leak check runs at exit instead: resident memory tells nothing here.
#else
    // A leak of even a few hundred bytes a match would not fit the margin.
    EXPECT_LE(rssLate - rssEarly, 1024) << "kB grown between match " << early << " and " << total;
#endif
}

}  // namespace
