// SPDX-License-Identifier: GPL-3.0-or-later
// Keys typed ahead, at moments of their own: during the intro tune, into a full
// keyboard buffer, in the middle of a round. The whole game runs from a script
// of `at` lines, as velkards-script runs it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game/screens.h"
#include "hosts/virtual/script_runner.h"
#include "support/temporary_directory.h"

namespace {

class TypeAhead : public InTemporaryDirectory {
protected:
    // The whole game driven by `script`; what it printed (text and arena
    // commands) is returned, the tones are kept in `tones`.
    std::string play(const std::string& script) {
        const ParsedScript parsed = parseScript(script);
        EXPECT_FALSE(parsed.error) << parsed.error->line << ": " << parsed.error->message;
        ScriptRunOptions options;
        options.entry = runGame;
        options.dataDirectory = VELKARDS_DATA_DIR;
        options.tonesFile = "tones.txt";
        std::ostringstream out, err;
        EXPECT_EQ(runScript(parsed.script, options, out, err), 0) << err.str();
        EXPECT_EQ(err.str(), "");
        tones = read("tones.txt");
        return out.str();
    }

    // Tones of a frequency in a tone list ("START FREQUENCY DURATION" lines).
    static int count(const std::string& toneList, int frequency) {
        std::istringstream in(toneList);
        int n = 0;
        double start = 0, duration = 0;
        for (int f = 0; in >> start >> f >> duration;)
            n += f == frequency ? 1 : 0;
        return n;
    }

    std::string tones;
};

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// One row of an `arena` print: row y of the 23.
std::string arenaRow(const std::string& output, int y) {
    std::istringstream in(output);
    std::vector<std::string> rows;
    for (std::string line; std::getline(in, line);)
        rows.push_back(line);
    // The arena is the last print: 23 rows, then "--".
    EXPECT_GE(rows.size(), 24u);
    if (rows.size() < 24) return {};
    return rows[rows.size() - 24 + static_cast<std::size_t>(y)];
}

// Into a round with the defaults: fighter 1 takes its blade (one step down)
// and stands at (2, 12) holding it, facing right. All of it is over well
// before 19 s.
constexpr const char* intoARound =
    "key S\n"
    "key TAB\n"
    "key ENTER\n"
    "key D\n"
    "key F\n";

}  // namespace

// The tune's last tone starts 17 ticks (0.934 s) after the start: a key before
// that is dropped with the rest of the buffer, one after it reaches the menu.
TEST_F(TypeAhead, KeysDuringTheIntroTuneAreDropped) {
    struct Case {
        const char* moment;
        bool reachesTheMenu;
    };
    for (const Case& c : {Case{"0.1", false}, Case{"0.93", false}, Case{"0.94", true}}) {
        const std::string out = play(std::string("at ") + c.moment + " key P\ntext\n");
        EXPECT_EQ(contains(out, "PARAMETRI DI GIOCO"), c.reachesTheMenu) << c.moment << "\n" << out;
        EXPECT_EQ(count(tones, 300), c.reachesTheMenu ? 1 : 0) << c.moment;  // commandSound
    }
}

// Sixteen keys come while the menu waits, all at one moment: the buffer keeps
// fifteen. The help pages ignore A, so only the last key, X, would leave them.
TEST_F(TypeAhead, SixteenthKeyInTheBufferIsLost) {
    for (const int ignored : {13, 14}) {
        std::string script = "at 5 key I\n";
        for (int i = 0; i < ignored; ++i)
            script += "at 5 key A\n";
        script += "at 5 key X\ntext\n";
        const std::string out = play(script);
        const bool xLost = ignored + 2 > 15;
        EXPECT_EQ(contains(out, "pag.1/9"), xLost) << ignored << "\n" << out;
        EXPECT_EQ(count(tones, 566), xLost ? 0 : 1) << ignored;  // leaveSound, leaving the pages
    }
    // The lost X was never typed: a fresh one still leaves.
    std::string script = "at 5 key I\n";
    for (int i = 0; i < 14; ++i)
        script += "at 5 key A\n";
    script += "at 5 key X\nat 6 key X\ntext\n";
    EXPECT_FALSE(contains(play(script), "pag.1/9"));
}

// Player 2's two steps wait in the buffer behind player 1's fire key. As a throw
// the key leaves them there; as the second press, which lets the flying blade
// go, it empties the buffer and they are lost.
TEST_F(TypeAhead, SecondFirePressEmptiesTheBufferOfTheOtherPlayersKeys) {
    const std::string steps = "at 20 key 4\nat 20 key 4\narena\n";

    const std::string thrown = play(std::string(intoARound) + "at 20 key TAB\n" + steps);
    EXPECT_EQ(arenaRow(thrown, 11).substr(35), ".2..#");
    EXPECT_EQ(count(tones, 500), 0);  // blade1FreeSound: the blade is still steered

    const std::string letGo =
        play(std::string(intoARound) + "at 19.9 key TAB\nat 20 key TAB\n" + steps);
    EXPECT_EQ(arenaRow(letGo, 11).substr(35), "...2#");
    EXPECT_EQ(count(tones, 500), 1);
}

// The round loop takes one key a pass: keys that come together are each
// handled in a pass of their own, as if they had come apart. A fighter's
// walking frame changes at every redraw at a new cell, so two steps taken in
// one pass would show the other frame.
TEST_F(TypeAhead, RoundLoopTakesOneKeyAPass) {
    const std::string together =
        "at 20 key F\nat 20 key 4\nat 20 key F\nat 20 key 4\nshot together.png\narena\n";
    const std::string apart =
        "at 20 key F\nat 20.5 key 4\nat 21 key F\nat 21.5 key 4\nshot apart.png\narena\n";
    const std::string once = "at 20 key F\nat 20.5 key 4\nshot once.png\n";

    const std::string out = play(std::string(intoARound) + together);
    EXPECT_EQ(arenaRow(out, 11).substr(34), "..2..#");
    EXPECT_EQ(arenaRow(out, 12).substr(0, 6), "#...1.");
    EXPECT_EQ(count(tones, 100), 2 + 2);  // fighter1StepSound: two steps into the round, two now
    EXPECT_EQ(count(tones, 150), 2);      // fighter2StepSound

    play(std::string(intoARound) + apart);
    play(std::string(intoARound) + once);
    EXPECT_EQ(read("together.png"), read("apart.png"));
    EXPECT_NE(read("together.png"), read("once.png"));
}
