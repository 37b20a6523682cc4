// SPDX-License-Identifier: GPL-3.0-or-later
// Recording a session and playing it back: the recorded moments read back to
// the same ticks, a recorded game replays to the same screens and tones, and
// the replay host hands the game the recording's keys and clock, whatever the
// player does, until Esc or the recording's end.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/screens.h"
#include "hosts/virtual/script_runner.h"
#include "hosts/virtual/virtual_host.h"
#include "pc/clock.h"
#include "services/replay_host.h"
#include "services/script.h"
#include "services/session_recorder.h"
#include "support/fake_host.h"
#include "support/temporary_directory.h"

namespace {

// The whole game from a script, optionally recorded; its output and tones.
struct GameRun {
    std::string output;
    std::string tones;
    int status = 0;
};

GameRun play(const std::string& script, const std::filesystem::path& record = {},
             KeyRepeat repeat = KeyRepeat::pc) {
    const ParsedScript parsed = parseScript(script);
    EXPECT_FALSE(parsed.error) << parsed.error->line << ": " << parsed.error->message;
    std::unique_ptr<SessionRecorder> recorder;
    ScriptRunOptions options;
    options.entry = [&](Game& game) {
        if (!record.empty()) {
            Result<std::unique_ptr<SessionRecorder>> made =
                SessionRecorder::create(record, game.pc.now(), repeat == KeyRepeat::each);
            EXPECT_TRUE(made) << made.error();
            recorder = std::move(*made);
            recorder->observe(game.pc);
        }
        return runGame(game);
    };
    options.dataDirectory = VELKARDS_DATA_DIR;
    options.tonesFile = "tones.txt";
    options.input.repeat = repeat;
    std::ostringstream out, err;
    GameRun run;
    run.status = runScript(parsed.script, options, out, err);
    EXPECT_EQ(err.str(), "");
    run.output = out.str();
    std::ifstream in("tones.txt");
    std::ostringstream tones;
    tones << in.rdbuf();
    run.tones = tones.str();
    return run;
}

using Recording = InTemporaryDirectory;

}  // namespace

TEST(RecordedMoments, ReadBackInTheTickTheyWereTakenInAndInOrder) {
    std::mt19937_64 random(20261222);
    std::uniform_real_distribution<double> timeOfDay(0, 86399.9);
    std::uniform_real_distribution<double> gap(0, 0.2);
    for (int session = 0; session < 200; ++session) {
        // Starts and events on tick boundaries, a hair either side, and anywhere.
        double start = timeOfDay(random);
        if (session % 3 == 0) start = tickStart(tickAt(start)) - 1e-9 * session;
        if (session % 3 == 1) start = tickStart(tickAt(start) + 1);

        std::string text = "time " + recordedTimeOfDay(start) + "\n";
        std::vector<double> moments;
        double now = start;
        std::int64_t last = 0;
        const double readStart = *parseTimeOfDay(text.substr(5, 15));
        ASSERT_EQ(tickAt(readStart), tickAt(start)) << text;
        for (int i = 0; i < 50; ++i) {
            now += gap(random);
            if (i % 5 == 0) now = tickStart(tickAt(now) + 1) - 2e-7;
            if (i % 7 == 0) now = std::nextafter(tickStart(tickAt(now) + 1), 0.0);
            moments.push_back(now);
            last = recordedMicros(readStart, now, last);
            text += "at " + secondsText(last) + " down A\n";
        }
        const ParsedScript parsed = parseScript(text);
        ASSERT_FALSE(parsed.error) << parsed.error->message;
        ASSERT_EQ(parsed.script.keyEvents.size(), moments.size());
        double previous = 0;
        for (std::size_t i = 0; i < moments.size(); ++i) {
            const double read = parsed.script.startTime + parsed.script.keyEvents[i].seconds;
            EXPECT_EQ(tickAt(read), tickAt(moments[i])) << i << "\n" << text;
            EXPECT_NEAR(read, moments[i], 2e-6);
            EXPECT_GE(read, previous);
            previous = read;
        }
    }
}

TEST(RecordedMoments, TimeLineNeverReadsTheLastSecondOfTheDayAsMidnight) {
    EXPECT_EQ(recordedTimeOfDay(86399.9999999), "23:59:59.999999");
    EXPECT_EQ(recordedTimeOfDay(0), "00:00:00.000000");
    EXPECT_EQ(recordedTimeOfDay(45296.25), "12:34:56.250000");
}

TEST_F(Recording, AGameRecordedReplaysToTheSameScreensAndTones) {
    // Menus, a name typed on the load page, a match with a held key (the PC's
    // repeat), a throw that hits, the score.
    const std::string keys =
        "time 17:45:12\n"
        "wait 1.3\nkey P\nkey L\ntype NOPE\nkey ENTER\nkey X\nkey ENTER\nkey SPACE\n"
        "key S\nkey TAB\nkey ENTER\nkey D\nkey E\nkey F\n"
        "down 4\nwait 1.2\nup 4\n"
        "key TAB\nwait 5\nkey SPACE\n";
    const std::string inspect = "text\narena\n";
    const GameRun live = play(keys + inspect, "session.vks");
    const std::string recording = read("session.vks");
    ASSERT_NE(recording.find("\ntime 17:45:12.000000\n"), std::string::npos) << recording;
    ASSERT_NE(recording.find(" down 4\n"), std::string::npos) << recording;
    EXPECT_NE(live.output.find("GIOCATORE 1: 1 <> 0 :2 GIOCATORE"), std::string::npos)
        << live.output;

    const GameRun replayed = play(recording + inspect);
    EXPECT_EQ(replayed.status, live.status);
    EXPECT_EQ(replayed.output, live.output);
    EXPECT_EQ(replayed.tones, live.tones);
}

TEST_F(Recording, KeysRepeatingOnTheirOwnReplayAsTheyWereHeld) {
    // With every key repeating on its own, both players walk together while
    // both hold their keys; the recording says so of each press, and plays the
    // same with the PC's repeat.
    const std::string keys =
        "wait 1.3\nkey S\nkey TAB\nkey ENTER\n"
        "down F\nwait 0.3\ndown 4\nwait 1.5\nup 4\nup F\ndown E alone\nwait 1\nup E\n";
    const std::string inspect = "arena\n";
    const GameRun live = play(keys + inspect, "session.vks", KeyRepeat::each);
    const std::string recording = read("session.vks");
    EXPECT_NE(recording.find(" down F alone\n"), std::string::npos) << recording;
    EXPECT_NE(recording.find(" down 4 alone\n"), std::string::npos) << recording;
    const GameRun replayed = play(recording + inspect);
    EXPECT_EQ(replayed.output, live.output);
    EXPECT_EQ(replayed.tones, live.tones);
    // Without the word the PC's repeat is another game: F stops when 4 is held.
    std::string plain = recording;
    for (std::size_t at; (at = plain.find(" alone")) != std::string::npos;)
        plain.erase(at, 6);
    EXPECT_NE(play(plain + inspect).output, live.output);
}

TEST_F(Recording, FileThatCannotBeWrittenIsReported) {
    const auto made = SessionRecorder::create("no/such/folder/session.vks", 43200, false);
    EXPECT_FALSE(made);
    EXPECT_NE(made.error().find("No such file"), std::string::npos) << made.error();
}

TEST_F(Recording, MalformedRecordingIsRefusedWithItsLine) {
    std::ofstream("bad.vks") << "time 10:00:00.5\nat 1 down A\n\nat 2 dwon A\n";
    const Result<Script> bad = readRecording("bad.vks");
    EXPECT_FALSE(bad);
    EXPECT_EQ(bad.error(),
              "bad.vks:4: at needs key, down, up or mark after the moment, not 'dwon'");
    const Result<Script> missing = readRecording("missing.vks");
    EXPECT_FALSE(missing);
    EXPECT_EQ(missing.error(), "missing.vks: cannot read it: no such file");
}

TEST_F(Recording, GameWithoutAWritableRecordingPlaysUnrecorded) {
    // Without a display the game says so and ends; before that it has said
    // that it cannot record.
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY " +
                                std::string(VELKARDS_BINARY_DIR) +
                                "/velkards --record no/such/folder/s.vks >out.txt 2>err.txt";
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 1);
    const std::string err = read("err.txt");
    EXPECT_NE(err.find("velkards: cannot record to no/such/folder/s.vks: No such file or "
                       "directory; the game runs unrecorded"),
              std::string::npos)
        << err;
    EXPECT_NE(read("out.txt").find("adattatore grafico"), std::string::npos);
}

namespace {

// The game program itself, without a display (it ends at once with the
// adapter message); returns its exit status, its stderr in `err`.
int runVelkards(const std::string& arguments, std::string& err) {
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY HOME=. XDG_CONFIG_HOME= " +
                                std::string(VELKARDS_BINARY_DIR) + "/velkards " + arguments +
                                " >out.txt 2>err.txt </dev/null";
    const int raw = std::system(command.c_str());
    err = readFile("err.txt");
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The moments of the `at` lines of a recording, in seconds.
std::vector<double> moments(const std::string& recording, std::string_view kind) {
    std::vector<double> found;
    for (const std::string& line : linesOf(recording)) {
        if (!line.starts_with("at ") || line.find(kind) == std::string::npos) continue;
        found.push_back(std::stod(line.substr(3)));
    }
    return found;
}

}  // namespace

TEST_F(Recording, TimeIsMarkedEachSecondWithoutAKeyAndFlushedAsItGoes) {
    auto made = SessionRecorder::create("marks.vks", 43200, false);
    ASSERT_TRUE(made) << made.error();
    SessionRecorder& recorder = **made;
    for (int step = 1; step <= 50; ++step) {
        const double now = 43200 + step * 0.1;
        recorder.timePassed(now);
        if (step == 21) recorder.keyEvent({HostEvent::Type::keyDown, PcKey::f}, now);
    }
    recorder.timePassed(43205.05);
    // Read while the session goes on, as after a kill.
    const std::string cut = read("marks.vks");
    const std::vector<double> marks = moments(cut, " mark");
    ASSERT_EQ(marks.size(), 4u) << cut;
    EXPECT_NEAR(marks.front(), 1.0, 1e-6);
    EXPECT_NEAR(marks.back(), 4.1, 1e-6) << "a second after the key at 2.1, then another";
    // A mark comes a second or more after the line before it, whatever that was.
    const std::vector<double> all = moments(cut, "");
    for (std::size_t i = 1; i < all.size(); ++i) {
        if (std::ranges::find(marks, all[i]) != marks.end()) {
            EXPECT_GE(all[i] - all[i - 1], 0.9999) << "at most one mark a second\n" << cut;
        }
    }
    EXPECT_TRUE(cut.ends_with("\n"));

    made->reset();  // the session ends
    const std::string whole = read("marks.vks");
    EXPECT_TRUE(whole.ends_with("at 5.050000 mark\n")) << "its end is marked too\n" << whole;
    const ParsedScript parsed = parseScript(whole);
    ASSERT_FALSE(parsed.error) << parsed.error->message;
    EXPECT_NEAR(parsed.script.lastMoment, 5.05, 1e-9);
}

TEST_F(Recording, ASessionCutOffWithAKeyHeldReplaysToWhereItGot) {
    // Player 1 holds F and walks right until player 2 stops it, and holds on.
    const std::string keys = "wait 1.3\nkey S\nkey TAB\nkey ENTER\ndown F\nwait 6\n";
    const GameRun live = play(keys + "arena\n", "session.vks");
    // A kill takes the last mark with it: the end is known to the second.
    std::vector<std::string> lines = linesOf(read("session.vks"));
    ASSERT_TRUE(lines.back().ends_with(" mark")) << lines.back();
    lines.pop_back();
    std::string killed;
    for (const std::string& line : lines)
        killed += line + "\n";
    EXPECT_GE(moments(killed, " mark").size(), 4u) << killed;
    const GameRun replayed = play(killed + "arena\n");
    EXPECT_EQ(replayed.output, live.output);
    EXPECT_NE(live.output.find("\n#" + std::string(36, '.') + "12#\n"), std::string::npos)
        << "player 1 walked across\n"
        << live.output;

    // Without the marks the replay ends at the last key: player 1 has barely left.
    std::string unmarked;
    for (const std::string& line : lines) {
        if (!line.ends_with(" mark")) unmarked += line + "\n";
    }
    EXPECT_NE(play(unmarked + "arena\n").output, live.output);
}

TEST_F(Recording, TheRecordingTargetIsNeverTheRecordingBeingReplayed) {
    std::ofstream("session.vks") << "time 10:00:00\n";
    std::ofstream("other.vks") << "time 10:00:00\n";
    std::filesystem::create_hard_link("session.vks", "hard.vks");
    std::filesystem::create_symlink("session.vks", "soft.vks");
    struct Case {
        std::filesystem::path record;
        bool refused;
    };
    const Case cases[] = {
        {"session.vks", true},
        {"./././session.vks", true},
        {std::filesystem::absolute("session.vks"), true},
        {"hard.vks", true},
        {"soft.vks", true},
        {"other.vks", false},
        {"new.vks", false},
        {"", false},
    };
    for (const auto& [record, refused] : cases) {
        const Result<std::filesystem::path> target = recordingTarget(record, "session.vks");
        EXPECT_EQ(!target, refused) << record;
        if (target) {
            EXPECT_EQ(*target, record);
        } else {
            EXPECT_NE(target.error().find("it is the recording being replayed"), std::string::npos)
                << target.error();
        }
    }
    EXPECT_TRUE(recordingTarget("session.vks", "")) << "no replay";
}

TEST_F(Recording, WatchingARecordingNeverRecordsOverIt) {
    const std::string recording =
        "time 10:00:00.000000\nat 1.300000 down S\nat 1.350000 up S\nat 2.000000 mark\n";
    std::ofstream("session.vks") << recording;
    std::ofstream("record.conf") << "[session]\nrecord = session.vks\n";
    // As the option, and as the config file's every session.
    for (const std::string arguments : {"--replay session.vks --record session.vks",
                                        "--config record.conf --replay ./session.vks"}) {
        std::string err;
        EXPECT_EQ(runVelkards(arguments, err), 1) << "no display: " << err;
        EXPECT_EQ(read("session.vks"), recording) << arguments << ": the recording is whole";
        EXPECT_NE(err.find("velkards: not recording to "), std::string::npos) << err;
        EXPECT_NE(err.find("it is the recording being replayed"), std::string::npos) << err;
    }
    // Another file is recorded to as asked.
    std::string err;
    runVelkards("--replay session.vks --record copy.vks", err);
    EXPECT_EQ(err.find("not recording"), std::string::npos) << err;
    EXPECT_TRUE(read("copy.vks").starts_with("# velkards session")) << read("copy.vks");
}

TEST_F(Recording, AFolderIsNeitherARecordingNorAScript) {
    std::filesystem::create_directory("folder.vks");
    std::string err;
    EXPECT_EQ(runVelkards("--replay folder.vks", err), 2);
    EXPECT_NE(err.find("velkards: folder.vks: is a folder, not a recording; nothing replayed"),
              std::string::npos)
        << err;
    const int raw = std::system(
        (std::string(VELKARDS_BINARY_DIR) + "/velkards-script folder.vks >out.txt 2>err.txt")
            .c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 2);
    EXPECT_EQ(read("err.txt"), "velkards-script: folder.vks: is a folder, not a script\n");
    EXPECT_EQ(read("out.txt"), "") << "no game was started";
}

namespace {

// A replay on a virtual host standing in for the window: the game is a bare
// Machine reading keys.
struct ReplayBench {
    explicit ReplayBench(const std::string& recording)
        : script(parseScript(recording).script),
          window(VirtualHost::Options{.startTime = 1000}),
          replay(window, script, [this](std::string_view n) { notices.emplace_back(n); }),
          pc(replay) {}

    // The next keystroke and the moment, counted from the recording's start.
    std::pair<int, double> nextKey() {
        const int code = pc.waitKey();
        return {code, pc.now() - script.startTime};
    }

    Script script;
    VirtualHost window;
    std::vector<std::string> notices;
    ReplayHost replay;
    Machine pc;
};

}  // namespace

TEST(ReplayHost, GameGetsTheRecordedKeysAtTheirMomentsOnTheRecordingsClock) {
    ReplayBench bench(
        "time 08:00:00.25\nat 0.5 key A\nat 0.75 down B\nat 0.8 up B\n"
        "at 1.000001 key C\n");
    EXPECT_EQ(bench.pc.now(), 8 * 3600 + 0.25);
    bench.pc.setKeyboardLocks(capsLockFlag);
    // The player presses keys of its own meanwhile: they go nowhere.
    bench.window.keyDown(PcKey::x, 1000.6);
    bench.window.keyUp(PcKey::x, 1000.61);
    EXPECT_EQ(bench.nextKey(), (std::pair<int, double>{'A', 0.5}));
    EXPECT_EQ(bench.nextKey(), (std::pair<int, double>{'B', 0.75}));
    const auto c = bench.nextKey();
    EXPECT_EQ(c.first, 'C');
    EXPECT_NEAR(c.second, 1.000001, 1e-9);
    ASSERT_EQ(bench.notices.size(), 1u);
    EXPECT_NE(bench.notices[0].find("played out"), std::string::npos);
    EXPECT_FALSE(bench.replay.replaying());
}

TEST(ReplayHost, EscStopsTheReplayReleasesItsKeysAndHandsTheKeyboardBack) {
    ReplayBench bench("at 0.5 down F\nat 10 up F\nat 11 key G\n");
    bench.window.keyDown(PcKey::escape, 1000.7);
    bench.window.keyUp(PcKey::escape, 1000.75);
    bench.window.keyDown(PcKey::h, 1002);
    bench.window.keyUp(PcKey::h, 1002.05);
    // F repeats from 1.0 until Esc at 0.7 releases it: only the press counts.
    EXPECT_EQ(bench.nextKey().first, 'f');
    const auto [code, at] = bench.nextKey();
    EXPECT_EQ(code, 'h');  // the player's, after the stop; G never comes
    EXPECT_NEAR(at, 2.0, 1e-9);
    EXPECT_FALSE(bench.replay.replaying());
    ASSERT_EQ(bench.notices.size(), 1u);
    EXPECT_NE(bench.notices[0].find("stopped with Esc"), std::string::npos);
}

TEST(ReplayHost, ClosingTheWindowEndsTheReplay) {
    ReplayBench bench("at 5 key A\n");
    bench.window.closeWindow();
    EXPECT_THROW(bench.pc.waitKey(), QuitRequested);
}

TEST(ReplayHost, AWaitEndsAtItsDeadlineOnAHostWhoseClockStopsThere) {
    // A host whose time moves only to the end of each wait, as the virtual
    // host's does, hours away from the recording's time of day; it closes the
    // window rather than be waited on for ever.
    struct StoppingClock : FakeHost {
        using FakeHost::FakeHost;
        HostEvent waitForEvent(double deadline, bool forInput) override {
            if (++calls > 10) return {HostEvent::Type::quit, PcKey::none};
            return FakeHost::waitForEvent(deadline, forInput);
        }
        int calls = 0;
    };
    StoppingClock window(12 * 3600);
    const Script recording = parseScript("time 08:00:00.3\nat 100 key A\n").script;
    ReplayHost replay(window, recording);
    // Some of these deadlines, taken to the window's clock and back, come out
    // a hair later than asked.
    for (int i = 1; i <= 1000; ++i) {
        const double deadline = recording.startTime + i * 0.0549254;
        window.calls = 0;
        ASSERT_EQ(replay.waitForEvent(deadline, true).type, HostEvent::Type::none) << deadline;
        EXPECT_EQ(replay.now(), deadline);
    }
}

TEST(ReplayHost, LiveGameOnTheSteadyClockCountsNoTimeWhileBusy) {
    // The window takes 24 ms to open; a key comes meanwhile.
    FakeHost window(1000);
    ReplayHost steady(window);
    Machine pc(steady);
    window.advance(0.024);
    window.key(PcKey::a, 1000.01);
    pc.tone(440, 1);
    ASSERT_EQ(window.tones.size(), 1u);
    EXPECT_EQ(window.tones[0].start, 1000);  // as on the virtual host: no time has passed
    // The key reaches the game at its next wait, at the moment it was seen.
    EXPECT_EQ(pc.waitKey(), 'a');
    EXPECT_DOUBLE_EQ(pc.now(), 1000.024);
    // Waits end at their deadlines, however late the window wakes.
    window.advance(0.5);
    EXPECT_EQ(pc.clockSeconds(), clockSecondsAtTick(tickAt(1000.024)));
    pc.tone(0, 1);  // follows the 440 Hz tone, which ends a tick after 1000
    pc.tone(0, 1);
    EXPECT_DOUBLE_EQ(pc.now(), 1000 + 2 / ticksPerSecond);
}
