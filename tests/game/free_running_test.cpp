// SPDX-License-Identifier: GPL-3.0-or-later
// Waiting changes nothing but the CPU. The game's waits hand control to the
// host until the next key event or timer tick, where a DOS game spun round its
// loop. A free-running virtual host steps through time in small passes as that
// loop would; a whole match played both ways must look and sound the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/screens.h"
#include "hosts/virtual/script_runner.h"
#include "hosts/virtual/virtual_host.h"
#include "services/script.h"
#include "support/shipped_data.h"

namespace {

// ------------------------------------------------------------ the host alone

struct PassCase {
    const char* what;
    double deadline;  // seconds after now
    double keyAt;     // seconds after now; negative: no key queued
    HostEvent::Type wanted;
    double after;  // where time stands after the wait
};

TEST(FreeRunningHost, EveryWaitIsOnePassAndNeverStepsOverADeadlineOrAKey) {
    const double pass = 0.0003;
    const PassCase cases[] = {
        {"nothing due soon", 10, -1, HostEvent::Type::none, pass},
        {"the deadline inside the pass", 0.0001, -1, HostEvent::Type::none, 0.0001},
        {"a key inside the pass", 10, 0.0002, HostEvent::Type::keyDown, 0.0002},
        {"a key after the pass", 10, 0.5, HostEvent::Type::none, pass},
        {"a key due now", 10, 0, HostEvent::Type::keyDown, 0},
    };
    for (const PassCase& c : cases) {
        VirtualHost host(VirtualHost::Options{.freeRunning = true, .passSeconds = pass});
        const double t0 = host.now();
        if (c.keyAt >= 0) host.keyDown(PcKey::a, t0 + c.keyAt);
        const HostEvent event = host.waitForEvent(t0 + c.deadline, true);
        EXPECT_EQ(event.type, c.wanted) << c.what;
        EXPECT_NEAR(host.now() - t0, c.after, 1e-9) << c.what;
    }
}

TEST(FreeRunningHost, ASecondOfWaitingTakesThousandsOfPasses) {
    VirtualHost host(VirtualHost::Options{.freeRunning = true, .passSeconds = 0.0003});
    const double end = host.now() + 1;
    int passes = 0;
    while (host.now() < end) {
        host.waitForEvent(end, true);
        ++passes;
    }
    EXPECT_DOUBLE_EQ(host.now(), end);
    EXPECT_EQ(passes, 3334);  // 3333 whole passes, then the rest up to the deadline
}

TEST(FreeRunningHost, AWaitWithNothingToWakeItIsAHangAtOnce) {
    VirtualHost host(VirtualHost::Options{.freeRunning = true});
    EXPECT_THROW(host.waitForEvent(std::numeric_limits<double>::infinity(), true), GameHung);
}

TEST(FreeRunningHost, APassOfNoTimeIsRefused) {
    EXPECT_THROW(VirtualHost(VirtualHost::Options{.freeRunning = true, .passSeconds = 0}),
                 std::invalid_argument);
}

// ------------------------------------------------------------ a whole match

// Round 1: both take their blades, player 2 throws into the bottom wall, player 1
// steps right and throws along the row into fighter 2. Round 2: player 2 walks
// into the teleporter, player 1 runs about holding keys (the PC's typematic
// repeat) until the ten seconds are up: 2 to 1, player 1 wins.
constexpr const char* matchScript = R"(
text
key P
type PPPPPP
key T
key SPACE
key S
key TAB
key ENTER
text
key 8
key 5
key D
key E
arena
key ENTER
wait 0.5
key F
key TAB
wait 4
text
arena
key SPACE
key TAB
key ENTER
key 4
key 4
key 8
arena
down E
wait 2
up E
down F
wait 1.5
up F
down S
down D
wait 0.7
up D
up S
arena
wait 12
text
key SPACE
text
key SPACE
text
)";

// Where the teleporter of the arena chosen for the match stands: two steps left
// of fighter 2's start and one up.
constexpr int teleporterX = 36, teleporterY = 10;

// A file arena holding one teleporter, as the parameters screen leaves it after
// a load.
void chooseTeleporterArena(Game& game) {
    game.settings.arenaKind = 2;
    game.settings.arenaFileName = "TELE";
    game.chosenGrid = Grid{};
    game.chosenGrid(teleporterX, teleporterY) = teleporterCell;
}

std::uint64_t frameHash(const Frame& frame) {
    std::uint64_t h = 14695981039346656037ull;
    for (const std::uint8_t pixel : frame) {
        h ^= pixel;
        h *= 1099511628211ull;
    }
    return h;
}

struct FrameChange {
    double at;
    std::uint64_t hash;
    friend bool operator==(const FrameChange&, const FrameChange&) = default;
};

// The virtual host, writing down every change of the picture shown and when it
// was shown. A frame presented again unchanged is not a change.
class RecordingHost final : public Host {
public:
    explicit RecordingHost(VirtualHost& host) : host_(host) {}

    double now() override { return host_.now(); }
    HostEvent waitForEvent(double deadline, bool forInput) override {
        return host_.waitForEvent(deadline, forInput);
    }
    bool openDisplay() override { return host_.openDisplay(); }
    void closeDisplay() override { host_.closeDisplay(); }
    void present(const Frame& frame) override {
        host_.present(frame);
        if (!changes_.empty() && std::memcmp(frame.data(), last_.data(), frame.size()) == 0) {
            return;
        }
        last_ = frame;
        changes_.push_back({host_.now(), frameHash(frame)});
    }
    void startTone(const Tone& tone) override { host_.startTone(tone); }
    void stopSound() override { host_.stopSound(); }
    void writeTerminal(std::string_view line) override { host_.writeTerminal(line); }
    FileSystem& fileSystem() override { return host_.fileSystem(); }

    const std::vector<FrameChange>& changes() const { return changes_; }

private:
    VirtualHost& host_;
    Frame last_{};
    std::vector<FrameChange> changes_;
};

struct MatchRun {
    int status = -1;
    bool allRun = false;
    std::string dumps;  // the script's text and arena output
    std::vector<Tone> tones;
    std::vector<FrameChange> frames;
    std::uint64_t waits = 0;
    double virtualSeconds = 0;
};

MatchRun playMatch(bool freeRunning) {
    const ParsedScript parsed = parseScript(matchScript);
    EXPECT_FALSE(parsed.error) << parsed.error->line << ": " << parsed.error->message;

    VirtualHost host(VirtualHost::Options{.keepFrames = false, .freeRunning = freeRunning});
    RecordingHost recorder(host);
    putShippedDataFiles(host.memoryFiles());
    Game game(recorder);
    std::ostringstream out;
    ScriptRunner runner(parsed.script, game, host, out);
    bool arenaChosen = false;
    host.setDriver([&] {
        // At the menu, as if an arena file had been loaded there.
        if (!arenaChosen) chooseTeleporterArena(game);
        arenaChosen = true;
        runner.onIdle();
    });
    host.setTimeLimit(host.now() + hangMargin);

    MatchRun run;
    try {
        run.status = runGame(game);
    } catch (const QuitRequested&) {
        run.status = 0;
    } catch (const GameHung& hung) {
        ADD_FAILURE() << (freeRunning ? "free-running" : "idle") << " host: " << hung.what();
    }
    run.allRun = runner.allRun();
    run.dumps = out.str();
    run.tones = host.tones();
    run.frames = recorder.changes();
    run.waits = host.waitCount();
    run.virtualSeconds = host.now() - host.startTime();
    return run;
}

std::vector<std::string> blocks(const std::string& dumps) {
    std::vector<std::string> out(1);
    std::istringstream in(dumps);
    for (std::string line; std::getline(in, line);) {
        if (line == "--") {
            out.emplace_back();
        } else {
            out.back() += line + "\n";
        }
    }
    out.pop_back();
    return out;
}

std::string describe(const Tone& t) {
    std::ostringstream os;
    os.precision(12);
    os << t.frequency << " Hz at " << t.start << " for " << t.duration;
    return os.str();
}

class FreeRunningMatch : public testing::Test {
protected:
    static void SetUpTestSuite() {
        idle_ = new MatchRun(playMatch(false));
        spinning_ = new MatchRun(playMatch(true));
    }
    static void TearDownTestSuite() {
        delete idle_;
        delete spinning_;
    }
    static MatchRun* idle_;
    static MatchRun* spinning_;
};
MatchRun* FreeRunningMatch::idle_ = nullptr;
MatchRun* FreeRunningMatch::spinning_ = nullptr;

// The match goes where the script means it to, so that the comparison below
// covers a hit, a teleport, a time-out and the result.
TEST_F(FreeRunningMatch, TheScriptedMatchPlaysToPlayer1sWin) {
    const MatchRun& run = *idle_;
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.allRun);
    const auto dumps = blocks(run.dumps);
    ASSERT_EQ(dumps.size(), 10u);
    EXPECT_NE(dumps[0].find("Inizia la partita"), std::string::npos);
    EXPECT_NE(dumps[3].find("GIOCATORE DUE COLPITO!"), std::string::npos);
    EXPECT_EQ(dumps[4].substr(41 * 11, 41), "#.1...................................?#\n");
    // Fighter 2 went into the teleporter and came out somewhere else.
    const std::string& teleported = dumps[5];
    EXPECT_EQ(teleported[41 * teleporterY + teleporterX], 'T');
    EXPECT_EQ(std::count(teleported.begin(), teleported.end(), '2'), 1);
    EXPECT_EQ(teleported.substr(41 * 11, 41).find('2'), std::string::npos);
    EXPECT_NE(dumps[7].find("TEMPO SCADUTO !"), std::string::npos);
    EXPECT_NE(dumps[8].find("GIOCATORE 1: 2 <> 1 :2 GIOCATORE"), std::string::npos);
    EXPECT_NE(dumps[8].find("HA VINTO IL GIOCATORE UNO!"), std::string::npos);
    EXPECT_NE(dumps[9].find("Inizia la partita"), std::string::npos);

    std::vector<int> heard;
    for (const Tone& t : run.tones)
        heard.push_back(t.frequency);
    const std::vector<int> teleport{8000, 1440, 7000};
    EXPECT_NE(std::search(heard.begin(), heard.end(), teleport.begin(), teleport.end()),
              heard.end());
    EXPECT_GE(std::count(heard.begin(), heard.end(), 4777), 10);  // the countdown
    EXPECT_GT(run.frames.size(), 100u);
}

TEST_F(FreeRunningMatch, TheFreeRunningHostReallySpins) {
    EXPECT_EQ(spinning_->status, 0);
    EXPECT_TRUE(spinning_->allRun);
    EXPECT_DOUBLE_EQ(spinning_->virtualSeconds, idle_->virtualSeconds);
    // A pass of 0.3 ms over the whole match against a wake-up per tick or key.
    EXPECT_GT(spinning_->waits, 20 * idle_->waits);
    EXPECT_GT(spinning_->waits, static_cast<std::uint64_t>(idle_->virtualSeconds / 0.0003 / 2));
}

TEST_F(FreeRunningMatch, TextAndArenaAtEveryCheckpointAreTheSame) {
    const auto idle = blocks(idle_->dumps);
    const auto spinning = blocks(spinning_->dumps);
    ASSERT_EQ(spinning.size(), idle.size());
    for (std::size_t i = 0; i < idle.size(); ++i)
        EXPECT_EQ(spinning[i], idle[i]) << "checkpoint " << i;
}

TEST_F(FreeRunningMatch, EveryToneIsTheSameToTheSample) {
    const auto& idle = idle_->tones;
    const auto& spinning = spinning_->tones;
    const std::size_t n = std::min(idle.size(), spinning.size());
    for (std::size_t i = 0; i < n; ++i) {
        const bool same = idle[i].frequency == spinning[i].frequency &&
                          idle[i].start == spinning[i].start &&
                          idle[i].duration == spinning[i].duration;
        ASSERT_TRUE(same) << "tone " << i << ": idle " << describe(idle[i]) << ", free-running "
                          << describe(spinning[i]);
    }
    EXPECT_EQ(spinning.size(), idle.size());
}

// Every picture shown, at the moment it was shown: so also the frame at every
// timer tick.
TEST_F(FreeRunningMatch, EveryFrameChangeHappensAtTheSameMoment) {
    const auto& idle = idle_->frames;
    const auto& spinning = spinning_->frames;
    const std::size_t n = std::min(idle.size(), spinning.size());
    for (std::size_t i = 0; i < n; ++i) {
        ASSERT_EQ(spinning[i], idle[i]) << "frame change " << i << ": idle at " << idle[i].at
                                        << ", free-running at " << spinning[i].at;
    }
    EXPECT_EQ(spinning.size(), idle.size());
}

}  // namespace
