// SPDX-License-Identifier: GPL-3.0-or-later
// The main menu: its picture, the intro tune and the command keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/game.h"
#include "game/screens.h"
#include "pc/clock.h"
#include "pc/machine.h"
#include "support/fake_host.h"
#include "support/scenario.h"
#include "support/shipped_data.h"

namespace {

const std::vector<ToneTicks> introTune = {{440, 1}, {0, 1}, {440, 1}, {0, 1}, {440, 2}, {0, 2},
                                          {600, 3}, {0, 1}, {440, 3}, {0, 2}, {890, 7}};
const ToneTicks commandAccepted{300, 1};

// The colour the menu picture gives pixel (x, y) of the screen, or -1 outside it.
int pictureColour(const Game& game, int x, int y) {
    const auto& image = game.menuPicture;
    const int widthBits = image[0];
    const int px = x - 17;
    const int py = y - 9;
    if (px < 0 || py < 0 || px >= widthBits / 2 || py >= image[1]) return -1;
    const int rowBytes = (widthBits + 7) / 8;
    const int byte = py * rowBytes + px / 4;
    const auto word = static_cast<std::uint16_t>(image[2 + byte / 2]);
    const int value = byte % 2 ? word >> 8 : word & 0xFF;
    return (value >> (6 - 2 * (px % 4))) & 3;
}

// Every pixel the picture covers shows it.
bool showsMenuPicture(const Scenario& play, const Game& game) {
    for (int y = 0; y < screenHeight; ++y) {
        for (int x = 0; x < screenWidth; ++x) {
            const int colour = pictureColour(game, x, y);
            if (colour >= 0 && play.pixel(x, y) != colour) return false;
        }
    }
    return true;
}

TEST(MainMenu, ShowsThePictureAndPlaysTheIntroTuneWhileItStartsWaiting) {
    Scenario play;
    ASSERT_FALSE(play.finished());
    EXPECT_TRUE(showsMenuPicture(play, play.game()));
    ASSERT_EQ(play.toneTicks(), introTune);

    // The tune is 24 ticks long, played tone after tone; the menu waits for keys
    // once its last tone has started.
    const auto& tones = play.tones();
    for (std::size_t i = 1; i < tones.size(); ++i) {
        EXPECT_NEAR(tones[i].start, tones[i - 1].start + tones[i - 1].duration, 1e-9) << i;
    }
    const Tone& last = tones.back();
    EXPECT_NEAR((last.start + last.duration - tones.front().start) * ticksPerSecond, 24, 1e-6);
    EXPECT_GE(play.now(), last.start);
    EXPECT_LT(play.now(), last.start + last.duration);
}

TEST(MainMenu, TheIntroTunePlaysOnTheFirstShowingOnly) {
    Scenario play;
    for (int visit = 0; visit < 2; ++visit) {
        const std::size_t before = play.mark();
        play.keys("I", "X");
        EXPECT_EQ(play.toneTicksSince(before),
                  (std::vector<ToneTicks>{commandAccepted, {500, 1}, {566, 1}}))
            << "visit " << visit;
        EXPECT_TRUE(showsMenuPicture(play, play.game()));
    }
}

// Runs the whole game on a host whose keys come at fixed times after the start;
// the window closes after a minute.
std::vector<Tone> tonesWithKeysAt(const std::vector<std::pair<double, PcKey>>& keys) {
    FakeHost host;
    const double start = host.now();
    for (const auto& [after, key] : keys)
        host.key(key, start + after);
    host.quitAt(start + 60);
    putShippedDataFiles(host.files);
    Game game(host);
    runGame(game);
    return host.tones;
}

TEST(MainMenu, KeysTypedDuringTheTuneAreDropped) {
    const auto tones =
        tonesWithKeysAt({{0.2, PcKey::s}, {0.5, PcKey::p}, {0.9, PcKey::e}, {3, PcKey::x}});
    // The tune, then at the end of the run the exit sound: no command ran.
    ASSERT_EQ(tones.size(), introTune.size() + 10);
    for (const Tone& t : tones)
        EXPECT_NE(t.frequency, 300);
}

TEST(MainMenu, AKeyTypedWhileTheLastToneSoundsIsKept) {
    // The 890 Hz tone starts 17 ticks (0.93 s) after the first.
    const auto tones = tonesWithKeysAt({{1.0, PcKey::i}});
    ASSERT_GT(tones.size(), introTune.size());
    EXPECT_EQ(tones[introTune.size()].frequency, 300);
}

TEST(MainMenu, CommandKeysInEitherCasePlayTheAcceptSound) {
    for (const char* key : {"P", "p", "DOWN", "I", "i", "S", "s", "E", "e"}) {
        Scenario play;
        const std::size_t before = play.mark();
        play.key(key);
        const auto tones = play.toneTicksSince(before);
        ASSERT_FALSE(tones.empty()) << key;
        EXPECT_EQ(tones.front(), commandAccepted) << key;
        EXPECT_FALSE(play.finished()) << key;
    }
}

TEST(MainMenu, IOpensTheHelpPages) {
    for (const char* key : {"I", "i"}) {
        Scenario play;
        play.key(key);
        EXPECT_EQ(play.textRow(10), "   VELKARDS !                 pag.1/9   ") << key;
    }
}

TEST(MainMenu, OtherKeysAreIgnoredSilently) {
    Scenario play;
    const std::size_t before = play.mark();
    const Frame shown = play.game().pc.screen().frame();
    for (const char* key : {"A", "Z", "1", "SPACE", "ENTER", "TAB", "F1", "UP", "LEFT", "RIGHT"}) {
        play.key(key);
        EXPECT_FALSE(play.finished()) << key;
    }
    EXPECT_TRUE(play.toneTicksSince(before).empty());
    EXPECT_TRUE(play.game().pc.screen().frame() == shown);
}

TEST(MainMenu, LowerCaseXLeaves) {
    Scenario play;
    play.key("x");
    EXPECT_TRUE(play.finished());
    EXPECT_EQ(play.exitStatus(), 0);
}

// After the help pages only the rectangle below the title rows and right of
// pixel column 0 is cleared before the picture is drawn again.
TEST(MainMenu, ReturningFromTheHelpPagesClearsOnlyBelowTheTitleRows) {
    Scenario play;
    play.key("I");
    Machine& pc = play.game().pc;
    pc.setPixel(5, 5, 3);      // above the cleared rectangle
    pc.setPixel(0, 120, 3);    // in pixel column 0
    pc.setPixel(310, 120, 3);  // inside the rectangle, outside the picture
    play.key("X");
    EXPECT_EQ(play.pixel(5, 5), 3);
    EXPECT_EQ(play.pixel(0, 120), 3);
    EXPECT_EQ(play.pixel(310, 120), 0);
    EXPECT_EQ(play.pixel(12, 100), 0) << "the help frame is left";
    EXPECT_EQ(play.textRow(25), std::string(40, ' '));
    EXPECT_TRUE(showsMenuPicture(play, play.game()));
}

}  // namespace

namespace {

// Keys typed while a screen ends are left over when the menu shows again; the
// menu drops them before it reads a command.
TEST(MainMenu, KeysLeftOverByAScreenAreDropped) {
    Scenario play;
    play.key("I");
    const std::size_t before = play.mark();
    for (PcKey key : {PcKey::x, PcKey::s}) {
        play.host().keyDown(key);
        play.host().keyUp(key);
    }
    play.wait(1);
    EXPECT_EQ(play.toneTicksSince(before), (std::vector<ToneTicks>{{500, 1}, {566, 1}}));
    EXPECT_FALSE(play.finished());
    EXPECT_TRUE(showsMenuPicture(play, play.game()));
}

}  // namespace
