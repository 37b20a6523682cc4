// SPDX-License-Identifier: GPL-3.0-or-later
// The one start-up path: the layers it puts between the program's host and the
// game, in their order; what it says and carries on without when a file cannot
// be written; the arena directory it readies; and the ways a run ends.
#include "services/game_start.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/game.h"
#include "pc/host_wrapper.h"
#include "services/data_directory.h"
#include "services/replay_host.h"
#include "support/fake_host.h"
#include "support/temporary_directory.h"

namespace {

namespace fs = std::filesystem;

// The program's host, its files on the real disk in the test's directory, with
// what the start-up says to whoever runs the game and how often it closed the
// display.
class ProgramHost : public FakeHost {
public:
    // The view is copied into a string of its own, since it need not outlive the call, while the
    // tests read the lines after the run.
    void writeDiagnostic(std::string_view line) override { diagnostics.emplace_back(line); }
    void closeDisplay() override { ++displayCloses; }
    // The same object that some tests hand over as GameSetup::disk, so the directories start-up
    // sets on it are those the game then lists and reads.
    FileSystem& fileSystem() override { return disk; }

    PosixFileSystem disk;
    std::vector<std::string> diagnostics;
    int displayCloses = 0;
};

// A player beside the host: types its key once, at the game's first wait for
// input.
class PlayerBeside final : public HostWrapper {
public:
    // `below` is held by reference in the wrapper's base, so the layer underneath must outlive
    // this one.
    PlayerBeside(Host& below, PcKey key) : HostWrapper(below), key_(key) {}

    HostEvent waitForEvent(double deadline, bool forInput) override {
        // Only waits for input are answered here, so a plain timed wait passes straight down and
        // does not use up the key. The first input wait gives the key going down, the second the
        // same key coming up; neither asks the layer below or looks at the deadline.
        if (forInput && typed_ < 2) {
            ++typed_;
            return {typed_ == 1 ? HostEvent::Type::keyDown : HostEvent::Type::keyUp, key_};
        }
        return inner_.waitForEvent(deadline, forInput);
    }

private:
    PcKey key_;
    // Events handed out so far: 0 before the key, 1 once it is down, 2 once it is up again and
    // this player has gone quiet.
    int typed_ = 0;
};

// Where a player beside the host was put, seen while the game runs.
struct Placed {
    // Compared by address only, after the run, when the player may be gone. Null means the layer
    // was never made.
    const Host* player = nullptr;
    const Host* below = nullptr;
    bool onReplayHost = false;
};

// The key is copied into the layer but `placed` is kept by reference, so it must live until
// startGame has returned.
HostLayer playerBeside(PcKey key, Placed& placed) {
    return [key, &placed](Host& below) {
        auto player = std::make_unique<PlayerBeside>(below, key);
        // The cast looks at the layer directly below and no deeper: a second player on top of the
        // first records false even when a replay host lies further down. The addresses are taken
        // before the unique_ptr is handed over, which does not move the object itself.
        placed = {player.get(), &below, dynamic_cast<ReplayHost*>(&below) != nullptr};
        return player;
    };
}

using GameStart = InTemporaryDirectory;

TEST_F(GameStart, TheGameSeesTheReplayHostThenThePlayersBesideInOrderThenTheToneLog) {
    ProgramHost host;
    Placed first;
    Placed second;
    GameSetup setup{.record = "session.vks", .toneLog = "tones.txt"};
    setup.besides = {playerBeside(PcKey::a, first), playerBeside(PcKey::b, second)};
    std::string typed;
    // The tone comes before the first wait for a key, so the log has it at time 0.000, and each
    // waitKey then takes one letter from the players.
    setup.entry = [&typed](Game& game) {
        game.pc.tone(440, 2);
        typed += static_cast<char>(game.pc.waitKey());
        typed += static_cast<char>(game.pc.waitKey());
        return 5;
    };
    const Result<int> played = startGame(host, setup);
    ASSERT_TRUE(played) << played.error();
    EXPECT_EQ(*played, 5);

    EXPECT_TRUE(first.onReplayHost)
        << "a recording is made on the replay host's steady clock, under every player";
    EXPECT_FALSE(second.onReplayHost);
    EXPECT_EQ(second.below, first.player) << "the players beside wrap in the order given";
    // PlayerBeside B wraps A, so B's down and up events are used up first; only then do waits
    // reach A. The first waitKey therefore returns 'b' and the second 'a'.
    EXPECT_EQ(typed, "ba") << "the outermost player is asked first";
    // What the players beside typed is among the keys the game took.
    const std::string recording = read("session.vks");
    // Both keys must be there although the outer player sits two layers above the program's host.
    EXPECT_NE(recording.find(" down A\n"), std::string::npos) << recording;
    EXPECT_NE(recording.find(" down B\n"), std::string::npos) << recording;
    EXPECT_EQ(read("tones.txt"), "0.000 440 2.000\n");
    ASSERT_EQ(host.tones.size(), 1u) << "the tone reaches the program's host";
    EXPECT_TRUE(host.diagnostics.empty());
}

TEST_F(GameStart, WithoutReplayOrRecordingThePlayersBesideSitOnTheProgramsHost) {
    ProgramHost host;
    Placed beside;
    GameSetup setup{.besides = {playerBeside(PcKey::x, beside)}};
    setup.entry = [](Game& game) { return game.pc.waitKey(); };
    const Result<int> played = startGame(host, setup);
    ASSERT_TRUE(played) << played.error();
    EXPECT_EQ(*played, 'x');
    // The very address of the host, so no layer was slipped in between.
    EXPECT_EQ(beside.below, &host);
}

TEST_F(GameStart, AReplayHandsTheGameTheRecordingsKeysOnItsClockAndNoOtherPlayers) {
    ProgramHost host;
    Placed beside;
    // One key half a second into a session that starts at eight o'clock; the player beside would
    // type X, so the key that arrives tells which source was used.
    GameSetup setup{.replay = parseScript("time 08:00:00\nat 0.5 key A\n").script,
                    .besides = {playerBeside(PcKey::x, beside)}};
    double keyAt = 0;
    setup.entry = [&keyAt](Game& game) {
        const int key = game.pc.waitKey();
        // Read after the key has arrived, so the clock stands at the key's own moment: 8 * 3600 +
        // 0.5 = 28800.5 seconds.
        keyAt = game.pc.now();
        return key;
    };
    const Result<int> played = startGame(host, setup);
    ASSERT_TRUE(played) << played.error();
    EXPECT_EQ(*played, 'a') << "the recording's key, which holds the other player's too";
    EXPECT_DOUBLE_EQ(keyAt, 8 * 3600 + 0.5);
    EXPECT_EQ(beside.player, nullptr) << "no player beside the host is made for a replay";
    // The whole list is compared, so the notice must come exactly once and nothing else may be
    // said.
    EXPECT_EQ(host.diagnostics,
              std::vector<std::string>{
                  "the recording has played out; the keyboard is the player's again"});
}

TEST_F(GameStart, ATonelogOrARecordingThatCannotBeWrittenIsSaidAndTheGameGoesOn) {
    ProgramHost host;
    // The parent folders do not exist, so opening either file fails with the system's own reason,
    // which the messages must carry.
    GameSetup setup{.record = "no/such/folder/session.vks", .toneLog = "no/such/folder/tones"};
    setup.entry = [](Game& game) {
        game.pc.tone(440, 1);
        return 3;
    };
    const Result<int> played = startGame(host, setup);
    ASSERT_TRUE(played) << played.error();
    EXPECT_EQ(*played, 3);
    EXPECT_EQ(host.tones.size(), 1u);
    // The order counts too: the tone log is reported before the recording.
    EXPECT_EQ(host.diagnostics,
              (std::vector<std::string>{
                  "cannot write the tone log no/such/folder/tones: No such file or directory",
                  "cannot record to no/such/folder/session.vks: No such file or directory; the "
                  "game runs unrecorded"}));
}

TEST_F(GameStart, TheArenaDirectoryIsMadeWithTheSamplesAndHoldsTheArenaFiles) {
    fs::create_directories(fs::path("data") / sampleArenaFolder);
    std::ofstream(fs::path("data") / sampleArenaFolder / "CASTLE.VLK") << "1\r\n";
    // Neither `home` nor `arenas` exists yet, so start-up has to make the parent as well.
    const fs::path arenas = fs::absolute("home/arenas");
    ProgramHost host;
    GameSetup setup{.disk = &host.disk, .dataDirectory = "data", .arenaDirectory = arenas};
    std::string listed;
    setup.entry = [&listed](Game& game) {
        // A failed listing leaves `listed` empty, and the search for the directory's name below
        // then fails the test. The first line is enough, as it names the directory listed.
        if (const auto lines = game.pc.files().listing("*.VLK")) listed = lines->front();
        return 0;
    };
    ASSERT_TRUE(startGame(host, setup));
    EXPECT_EQ(read(arenas / "CASTLE.VLK"), "1\r\n");
    EXPECT_NE(listed.find(arenas.string()), std::string::npos)
        << "the game lists the arena directory: " << listed;
    EXPECT_TRUE(host.diagnostics.empty());

    // A plain file now stands where the arena directory should be.
    std::ofstream("a-file") << "";
    // A fresh host starts with no diagnostics and with untouched file places, so nothing from the
    // first run can colour the second.
    ProgramHost again;
    // The setup is reused, so its disk must be pointed at the new host; otherwise start-up would
    // set the places on the old one.
    setup.disk = &again.disk;
    setup.arenaDirectory = fs::absolute("a-file");
    ASSERT_TRUE(startGame(again, setup));
    EXPECT_EQ(again.diagnostics,
              std::vector<std::string>{"the arena directory " + fs::absolute("a-file").string() +
                                       " is not a directory; arenas cannot be loaded or saved"});
}

TEST_F(GameStart, TheGameIsReadyWithItsFilesOnTheDiskBeforeItRuns) {
    ProgramHost host;
    GameSetup setup{.disk = &host.disk, .dataDirectory = "no-data-here"};
    std::vector<std::string> steps;
    // The hook runs before the game does, so what it sees is what start-up has already set. Both
    // data places are read with at(), which throws if there are fewer than two.
    setup.ready = [&](Game&) {
        const FilePlaces& places = host.disk.places();
        steps.push_back("ready, arenas in " + places.arenas.string() + ", data in " +
                        places.data.at(0).string() + " then " + places.data.at(1).string());
    };
    // No entry: the whole program, which finds no data files there.
    const Result<int> played = startGame(host, setup);
    ASSERT_TRUE(played) << played.error();
    // Missing data files are an ordinary end with status 1, not a failed Result.
    EXPECT_EQ(*played, 1);
    // One element, so the hook ran once. The current directory is searched before the one given.
    EXPECT_EQ(steps, std::vector<std::string>{"ready, arenas in ., data in . then no-data-here"});
    // back() on an empty vector is undefined, so the test has to stop here if nothing was printed.
    ASSERT_FALSE(host.terminal.empty());
    EXPECT_EQ(host.terminal.back(), "Files dati mancanti o incompleti.");
    ASSERT_FALSE(host.diagnostics.empty());
    EXPECT_NE(host.diagnostics.back().find("no-data-here"), std::string::npos)
        << "looked for there: " << host.diagnostics.back();
}

TEST_F(GameStart, ClosingTheWindowEndsWithStatusZeroTheSpeakerSilentAndTheDisplayClosed) {
    ProgramHost host;
    // No key ever comes, so the wait in the entry can end only through the quit one second in; the
    // status is then 0 and not a key's code.
    host.quitAt(host.now() + 1);
    GameSetup setup;
    setup.entry = [](Game& game) { return game.pc.waitKey(); };
    const Result<int> played = startGame(host, setup);
    ASSERT_TRUE(played) << played.error();
    EXPECT_EQ(*played, 0);
    // Exactly one, so the closing steps may not run twice.
    EXPECT_EQ(host.soundStops, 1);
    EXPECT_EQ(host.displayCloses, 1);
}

TEST_F(GameStart, AnErrorNoScreenHandlesFailsWithItsReasonOnceTheHostIsQuiet) {
    ProgramHost host;
    GameSetup setup;
    // The return type is spelled out because a body that only throws would be deduced as void,
    // which does not fit an entry returning int.
    setup.entry = [](Game&) -> int { throw std::runtime_error("the arena grid broke"); };
    const Result<int> played = startGame(host, setup);
    // The exception is turned into a failed Result and does not leave startGame; the counts below
    // show that the same closing steps ran as for a closed window.
    ASSERT_FALSE(played);
    EXPECT_EQ(played.error(), "the arena grid broke");
    EXPECT_EQ(host.soundStops, 1);
    EXPECT_EQ(host.displayCloses, 1);
}

}  // namespace
