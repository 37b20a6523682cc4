// SPDX-License-Identifier: GPL-3.0-or-later
// The virtual host: time that jumps, events in order, the controller's turn only
// when the game is idle for input, the watchdog; the key names; the scenario
// fixture driving small programs of its own.
#include "hosts/virtual/virtual_host.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "game/arena/tiles.h"
#include "game/game.h"
#include "pc/clock.h"
#include "services/key_names.h"
#include "support/scenario.h"

using Type = HostEvent::Type;

TEST(VirtualHost, StartsAtTheGivenTimeOfDayAndJumpsToTheDeadline) {
    // The deadline lies 100.25 seconds after the start. With nothing queued the clock is set to
    // the deadline itself, and 3700.25 is exact in binary, so plain equality holds.
    VirtualHost host(VirtualHost::Options{.startTime = 3600});
    EXPECT_EQ(host.now(), 3600);
    EXPECT_EQ(host.waitForEvent(3700.25, false).type, Type::none);
    EXPECT_EQ(host.now(), 3700.25);
    EXPECT_EQ(VirtualHost().now(), 43200);  // noon unless told otherwise
}

TEST(VirtualHost, DeliversDueEventsInTimeOrderAndPressOrder) {
    VirtualHost host;
    const double t0 = host.now();
    // Queued later-first on purpose: b is due at t0 + 2 but is added before a at t0 + 1, so only
    // sorting by time can deliver a first.
    host.keyDown(PcKey::b, t0 + 2);
    host.keyDown(PcKey::a, t0 + 1);
    host.keyUp(PcKey::a, t0 + 1);  // same moment: after the press queued before it

    // Not yet due by this deadline: time goes to the deadline, nothing comes.
    EXPECT_EQ(host.waitForEvent(t0 + 0.5, false).type, Type::none);
    EXPECT_EQ(host.now(), t0 + 0.5);

    const HostEvent first = host.waitForEvent(t0 + 10, false);
    EXPECT_EQ(first.type, Type::keyDown);
    EXPECT_EQ(first.key, PcKey::a);
    EXPECT_EQ(host.now(), t0 + 1);  // the event's time, not the deadline
    // The release shares its moment with the press, so the order of queueing breaks the tie and
    // the clock does not move between the two.
    const HostEvent second = host.waitForEvent(t0 + 10, false);
    EXPECT_EQ(second.type, Type::keyUp);
    EXPECT_EQ(second.key, PcKey::a);
    const HostEvent third = host.waitForEvent(t0 + 10, false);
    EXPECT_EQ(third.key, PcKey::b);
    EXPECT_EQ(host.now(), t0 + 2);
    // The queue is now empty, so this wait runs all the way to its deadline again.
    EXPECT_EQ(host.waitForEvent(t0 + 10, false).type, Type::none);
    EXPECT_EQ(host.now(), t0 + 10);
}

TEST(VirtualHost, DriverRunsOnlyAtInputWaitsWithNothingDue) {
    VirtualHost host;
    int turns = 0;
    host.setDriver([&] { ++turns; });
    const double t0 = host.now();

    // The second argument says whether the game waits for input. With false the driver is left
    // alone even though nothing is due.
    host.waitForEvent(t0 + 1, false);  // a tone wait: not the controller's turn
    EXPECT_EQ(turns, 0);

    // Without a time the press is due at once, so the next input wait has an event to return and
    // the driver gets no turn yet.
    host.keyDown(PcKey::a);
    EXPECT_EQ(host.waitForEvent(t0 + 2, true).type, Type::keyDown);  // still something to deliver
    EXPECT_EQ(turns, 0);

    // Same deadline as before, but the queue is empty now, so this input wait is the first to call
    // the driver.
    host.waitForEvent(t0 + 2, true);
    EXPECT_EQ(turns, 1);
}

TEST(VirtualHost, DriverSleepsUntilItsResumeTimeWhichIsNotOvershot) {
    VirtualHost host;
    const double t0 = host.now();
    int turns = 0;
    // Each turn asks for the same absolute moment, t0 + 0.3. The first turn therefore puts the
    // driver to sleep, and by the second turn that moment has arrived.
    host.setDriver([&] {
        ++turns;
        host.resumeAt(t0 + 0.3);
    });
    host.waitForEvent(t0 + 0.1, true);
    EXPECT_EQ(turns, 1);
    // Waits longer than the resume time end at it, so the driver wakes on time.
    host.waitForEvent(t0 + 1, true);
    EXPECT_EQ(host.now(), t0 + 0.3);
    EXPECT_EQ(turns, 1);
    // The clock already stands at t0 + 0.3, so the driver is awake and takes its second turn here.
    host.waitForEvent(t0 + 1, true);
    EXPECT_EQ(turns, 2);
}

TEST(VirtualHost, ClosedWindowReportsQuitAtEveryWait) {
    VirtualHost host;
    host.keyDown(PcKey::a);
    // The key press is still queued, yet both waits below report quit: closing the window takes
    // precedence over pending keys, and the report is not used up by being delivered once.
    host.closeWindow();
    EXPECT_EQ(host.waitForEvent(host.now() + 1, false).type, Type::quit);
    EXPECT_EQ(host.waitForEvent(host.now() + 1, true).type, Type::quit);
}

TEST(VirtualHost, WatchdogCatchesWaitsWithoutProgress) {
    VirtualHost host(VirtualHost::Options{.maxStalledWaits = 1000});
    const double t = host.now();
    // Progress now and then keeps it quiet ...
    for (int i = 0; i < 5000; ++i) {
        // Every 500th wait moves the clock on, the others ask for the present moment. The longest
        // run without progress is about 500 waits, under the limit of 1000, while the 2000 in a
        // row below exceed it.
        host.waitForEvent(i % 500 == 0 ? t + i : host.now(), false);
    }
    // ... waiting on the spot for ever does not.
    EXPECT_THROW(
        {
            for (int i = 0; i < 2000; ++i)
                host.waitForEvent(host.now(), false);
        },
        GameHung);
}

TEST(VirtualHost, WatchdogCatchesTimeRunningPastTheLimit) {
    VirtualHost host;
    // The limit is a point on the virtual clock, not a length. The first wait ends at 59 of the 60
    // seconds allowed, the next would end at 61 and throws.
    host.setTimeLimit(host.now() + 60);
    host.waitForEvent(host.now() + 59, false);
    EXPECT_THROW(host.waitForEvent(host.now() + 2, false), GameHung);
}

TEST(VirtualHost, RecordsTonesUpToItsCapAndTerminalLines) {
    VirtualHost host(VirtualHost::Options{.toneCap = 2});
    // The cap limits what is stored, not what is counted: 100 and 200 Hz are kept, 300 Hz is
    // dropped from the list but still raises toneCount to 3.
    for (int f : {100, 200, 300})
        host.startTone({host.now(), f, 0.1});
    ASSERT_EQ(host.tones().size(), 2u);
    EXPECT_EQ(host.tones()[1].frequency, 200);
    EXPECT_EQ(host.toneCount(), 3u);

    std::vector<std::string> echoed;
    // The echo gets a view of the line, so it is copied into a string to outlast the call.
    host.setTerminalEcho([&](std::string_view line) { echoed.emplace_back(line); });
    host.writeTerminal("Ciao");
    EXPECT_EQ(host.terminal(), std::vector<std::string>{"Ciao"});
    EXPECT_EQ(echoed, std::vector<std::string>{"Ciao"});
}

TEST(VirtualHost, DisplayCanBeToldToFail) {
    EXPECT_TRUE(VirtualHost().openDisplay());
    EXPECT_FALSE(VirtualHost(VirtualHost::Options{.failDisplay = true}).openDisplay());
}

// One row of the table: a name as a scenario writes it, the key it must give, and whether Shift
// must go with it.
struct KeyNameCase {
    std::string_view name;
    PcKey key;
    bool shift;
};

// Letters give the same unshifted key in either case, so "A" expects no Shift. Characters on the
// upper half of a key, such as "!", do expect it. The last row shows that words are matched
// whatever their case.
constexpr KeyNameCase keyNameCases[] = {
    {"a", PcKey::a, false},
    {"A", PcKey::a, false},
    {"Z", PcKey::z, false},
    {"0", PcKey::digit0, false},
    {"1", PcKey::digit1, false},
    {"9", PcKey::digit9, false},
    {"!", PcKey::digit1, true},
    {")", PcKey::digit0, true},
    {"-", PcKey::minus, false},
    {"_", PcKey::minus, true},
    {"+", PcKey::equals, true},
    {"?", PcKey::slash, true},
    {".", PcKey::period, false},
    {"\"", PcKey::apostrophe, true},
    {"~", PcKey::grave, true},
    {"#", PcKey::digit3, true},
    {"TAB", PcKey::tab, false},
    {"ENTER", PcKey::enter, false},
    {"ESC", PcKey::escape, false},
    {"SPACE", PcKey::space, false},
    {"BACKSPACE", PcKey::backspace, false},
    {"UP", PcKey::up, false},
    {"DOWN", PcKey::down, false},
    {"LEFT", PcKey::left, false},
    {"RIGHT", PcKey::right, false},
    {"HOME", PcKey::home, false},
    {"END", PcKey::end, false},
    {"PGUP", PcKey::pageUp, false},
    {"PGDN", PcKey::pageDown, false},
    {"INS", PcKey::insert, false},
    {"DEL", PcKey::del, false},
    {"F1", PcKey::f1, false},
    {"F10", PcKey::f10, false},
    {"F11", PcKey::f11, false},
    {"F12", PcKey::f12, false},
    {"KP0", PcKey::keypad0, false},
    {"KP5", PcKey::keypad5, false},
    {"KP9", PcKey::keypad9, false},
    {"KPENTER", PcKey::keypadEnter, false},
    {"enter", PcKey::enter, false},
};

TEST(KeyNames, NameTheKeysOfAUsKeyboard) {
    for (const auto& [name, key, shift] : keyNameCases) {
        const auto chord = keyByName(name);
        // Must be an ASSERT: the lines after it dereference chord, which is empty when the name is
        // unknown.
        ASSERT_TRUE(chord) << name;
        EXPECT_EQ(chord->key, key) << name;
        EXPECT_EQ(chord->shift, shift) << name;
    }
}

TEST(KeyNames, RejectWhatNoKeyIsCalled) {
    for (std::string_view name : {"", " ", "F13", "KP10", "ENTERX", "é", "\t", "CTRL"}) {
        EXPECT_FALSE(keyByName(name)) << name;
    }
    // A single space is no key name for keyByName, but as a character to type it is the space bar.
    // A newline is neither.
    EXPECT_EQ(keyForCharacter(' '), (KeyChord{PcKey::space, false}));
    EXPECT_FALSE(keyForCharacter('\n'));
}

// Small programs for the fixture to drive.
namespace {

// Shows every key it gets at the cursor, a short tone each; Q ends with status 7.
int echoKeys(Game& game) {
    Machine& pc = game.pc;
    if (!pc.setGraphicsMode()) {
        pc.printLine("no display");
        return 3;
    }
    // CapsLock makes letter keys arrive as capitals, which the tests count on when they compare
    // the screen and the tone frequencies.
    pc.setKeyboardLocks(numLockFlag | capsLockFlag);
    pc.setCursor(1, 1);
    for (;;) {
        const int k = pc.waitKey();
        // Either case ends the program, and it does so before printing, so the final key leaves no
        // character and no tone.
        if (k == 'q' || k == 'Q') return 7;
        // A key without a character arrives as two codes, 0 and then a second one. The 0 is shown
        // as '@'; for the up arrow the second is 72, which prints as 'H'.
        pc.printText(std::string(1, static_cast<char>(k == 0 ? '@' : k)));
        // The frequency carries the key code, so the tone log alone tells which keys came: 'A' is
        // 65 and sounds at 465.
        pc.tone(400 + k, 1);
    }
}

// On a key, draws a line, plays two tones (the second waits for the first) and
// only then draws a second line.
void drawAcrossAToneWait(Game& game) {
    Machine& pc = game.pc;
    pc.setGraphicsMode();
    // Holds the program before it draws anything, so that all the drawing belongs to the key the
    // test sends.
    pc.waitKey();
    pc.setCursor(3, 1);
    pc.printText("ONE");
    pc.tone(440, 5);
    pc.tone(880, 5);
    pc.setCursor(4, 1);
    pc.printText("TWO");
    // Another input wait after the last line gives the fixture its turn back while the program is
    // still running and both lines are on the screen.
    pc.waitKey();
}

}  // namespace

TEST(Scenario, DrivesAProgramKeyByKeyAndSeesItsScreenAndTones) {
    // The constructor already runs the program up to its first wait for a key, so the state can be
    // checked straight away.
    Scenario play(Scenario::Options{.entry = echoKeys});
    ASSERT_FALSE(play.finished());
    play.type("ab1").key("UP");  // CapsLock is on: letters come as capitals
    EXPECT_EQ(play.textRow(1).substr(0, 5), "AB1@H");
    // Codes 65, 66, 49, then 0 and 72 for the arrow, each plus 400 and one tick long.
    EXPECT_EQ(play.toneTicks(),
              (std::vector<ToneTicks>{{465, 1}, {466, 1}, {449, 1}, {400, 1}, {472, 1}}));

    // Remembers the place in the tone log, so that the next check sees only what follows: '!' is
    // 33, hence 433.
    const std::size_t mark = play.mark();
    play.key("!");
    EXPECT_EQ(play.toneTicksSince(mark), (std::vector<ToneTicks>{{433, 1}}));
    EXPECT_EQ(play.textRow(1).substr(0, 6), "AB1@H!");

    play.key("Q");
    EXPECT_TRUE(play.finished());
    EXPECT_EQ(play.exitStatus(), 7);
}

TEST(Scenario, CommandsWaitUntilAKeysWholeEffectIsDrawn) {
    Scenario play(drawAcrossAToneWait);
    const double before = play.now();
    play.key("X");
    EXPECT_EQ(play.textRow(3).substr(0, 3), "ONE");
    EXPECT_EQ(play.textRow(4).substr(0, 3), "TWO");
    // Seconds times ticksPerSecond gives ticks. The first tone lasts 5 of them, and the small
    // allowance absorbs floating-point rounding.
    EXPECT_GE((play.now() - before) * ticksPerSecond, 5 - 1e-9);  // the tone wait passed
}

TEST(Scenario, WaitAndTicksLetVirtualTimePass) {
    Scenario play(Scenario::Options{.entry = echoKeys, .startTime = 23 * 3600});
    const double t0 = play.now();
    // Reaching the first key wait took no virtual time at all.
    EXPECT_EQ(t0, 23 * 3600);
    play.wait(2.5);
    EXPECT_NEAR(play.now() - t0, 2.5, 1e-9);
    const std::int64_t tick = tickAt(play.now());
    play.ticks(3);
    EXPECT_EQ(tickAt(play.now()), tick + 3);
    // ticks() stops exactly where the third following tick begins, so from the middle of a tick
    // less than three whole ticks go by.
    EXPECT_EQ(play.now(), tickStart(tick + 3));
}

TEST(Scenario, HeldKeyRepeatsUntilReleased) {
    Scenario play(Scenario::Options{.entry = echoKeys});
    // The second wait comes after the release: if the key went on repeating, the row would grow
    // past the upper bound.
    play.down("Z").wait(1).up("Z").wait(1);
    const std::string row = play.textRow(1);
    // The row starts with the echoed keys, so the index of the first other character is the number
    // of Z's. A row full of them gives npos, which fails the upper bound.
    const auto typed = row.find_first_not_of('Z');
    // One keystroke at the press, then the PC's repeat after half a second.
    EXPECT_GE(typed, 5u);
    EXPECT_LE(typed, 7u);
}

TEST(Scenario, DisplayFailureAndTerminalLines) {
    Scenario play(Scenario::Options{.entry = echoKeys, .failDisplay = true});
    EXPECT_TRUE(play.finished());
    // The program returned before any key wait, so it has ended by the time the constructor is
    // done, with the status echoKeys gives for a missing display.
    EXPECT_EQ(play.exitStatus(), 3);
    EXPECT_EQ(play.terminal(), std::vector<std::string>{"no display"});
}

// Writes OUT.TXT from what IN.TXT holds, for the scenarios' own files.
int copyInToOut(Game& game) {
    if (!game.pc.openForReading("IN.TXT")) return 1;
    const Result<std::int16_t> number = game.pc.readNumber();
    std::ignore = game.pc.closeFile();
    // The output file is opened only if a number was read, so bad input leaves no OUT.TXT behind.
    if (!number || !game.pc.openForWriting("OUT.TXT")) return 1;
    // The sign is turned so that the result cannot be mistaken for a plain copy: 12 becomes -12.
    // Negation widens to int, hence the cast back.
    std::ignore = game.pc.writeNumber(static_cast<std::int16_t>(-*number));
    return game.pc.closeFile() ? 0 : 1;
}

// On a disk of its own in memory, or in a fresh temporary directory, which
// goes with it; the process's own current directory stays where it is.
TEST(Scenario, RunsOnAFreshDiskWithTheFilesItWasGiven) {
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::path dir;
    for (const bool onDisk : {false, true}) {
        // Declared inside the loop, so the scenario is destroyed at the end of each pass, before
        // the check below that its directory has gone.
        Scenario play(
            Scenario::Options{.entry = copyInToOut, .files = {{"IN.TXT", "12"}}, .onDisk = onDisk});
        EXPECT_EQ(play.exitStatus(), 0) << onDisk;
        EXPECT_EQ(play.file("IN.TXT"), "12") << onDisk;
        // Writing a number ends the line with CR LF, though the input had no line end.
        EXPECT_EQ(play.file("OUT.TXT"), "-12\r\n") << onDisk;
        EXPECT_FALSE(play.hasFile("NONE.TXT")) << onDisk;
        EXPECT_EQ(play.fileNames(), (std::vector<std::string>{"IN.TXT", "OUT.TXT"})) << onDisk;
        EXPECT_EQ(std::filesystem::current_path(), before) << onDisk;
        if (onDisk) {
            // The path is kept beyond the scenario's life; the next check proves the directory was
            // there, so its absence later means it was removed.
            dir = play.dir();
            EXPECT_TRUE(std::filesystem::exists(dir / "OUT.TXT"));
        }
    }
    EXPECT_FALSE(std::filesystem::exists(dir));
    EXPECT_EQ(std::filesystem::current_path(), before);
}

TEST(Scenario, ScriptedRandomDrawsComeFirst) {
    // One more slot than there are scripted draws, so the third value has to come from the
    // ordinary generator. Declared before the scenario, whose program writes into it.
    float drawn[3] = {};
    Scenario play(Scenario::Options{.entry =
                                        [&drawn](Game& game) {
                                            for (float& d : drawn)
                                                d = game.pc.random();
                                            return 0;
                                        },
                                    .randomDraws = {0.25f, 0.75f}});
    EXPECT_EQ(drawn[0], 0.25f);
    EXPECT_EQ(drawn[1], 0.75f);
    EXPECT_GE(drawn[2], 0.0f);
    EXPECT_LT(drawn[2], 1.0f);
}

TEST(Scenario, ClosingTheWindowEndsAProgramBlockedOnAKey) {
    Scenario play(Scenario::Options{.entry = echoKeys});
    play.quit();
    EXPECT_TRUE(play.finished());
    // echoKeys itself returns only 3 or 7, so this 0 comes from the closing of the window, not
    // from the program.
    EXPECT_EQ(play.exitStatus(), 0);
}

TEST(Scenario, ReportsAGameThatNeverComesBackForInput) {
    // The return type is spelled out because a body with no return statement would be deduced as
    // void and not fit an entry that gives a status.
    const Scenario::Options endlessTune{.entry = [](Game& game) -> int {
        for (;;)
            game.pc.tone(440, 1);
    }};
    // Tone waits are never the controller's turn, so the constructor would not come back by
    // itself. The hang must surface as an ordinary test failure, which this macro catches and
    // checks for its text.
    EXPECT_NONFATAL_FAILURE({ Scenario play(endlessTune); }, "game hung");
}

TEST(Scenario, CellsReadByTheirTiles) {
    auto entry = [](Game& game) {
        useDistinctTiles(game);
        game.pc.setGraphicsMode();
        for (int c = 0; c <= tileCount; ++c)
            drawCell(game, c, 5, c);
        // x = 243 falls in column 30. Row 5 begins at y = 48, counting the 8 pixels above the
        // arena, so y = 52 is inside it. That single pixel makes the cell read as '?'.
        game.pc.setPixel(8 * 30 + 3, 8 * 5 + 8 + 4, 2);  // a cell no tile shows
        game.pc.waitKey();
        return 0;
    };
    Scenario play(Scenario::Options{.entry = entry, .dataFiles = false});
    EXPECT_EQ(play.arena()[5].substr(0, 31), ".#TT11111111aa22222222bb......?");
    EXPECT_EQ(play.cell(1, 5), '#');
    // A cell nobody drew reads as '.', just as tile 0 does in the row above.
    EXPECT_EQ(play.cell(39, 22), '.');
}

TEST(Scenario, RunsTheWholeGameByDefault) {
    Scenario play;
    ASSERT_FALSE(play.finished());
    EXPECT_TRUE(play.game().pc.inGraphicsMode());
    // Taken after start-up, so that tones played on the way to the menu cannot satisfy the last
    // check.
    const std::size_t mark = play.mark();
    play.key("X");  // leave from the main menu
    EXPECT_TRUE(play.finished());
    EXPECT_EQ(play.exitStatus(), 0);
    EXPECT_FALSE(play.toneTicksSince(mark).empty());  // the exit sound
}
