// SPDX-License-Identifier: GPL-3.0-or-later
// A scenario: the game (or one of its procedures) running on the virtual host,
// with a disk of its own in memory (or, when asked, a fresh temporary directory
// on the real one), driven the way a player drives it. Every command returns
// once the game is idle again, waiting for input, or has ended.
//
//     Scenario play;
//     play.keys("E", "E", "TAB").type("WALLS").key("ENTER");
//     EXPECT_EQ(play.cell(1, 1), '#');
#pragma once

#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "game/game.h"
#include "hosts/virtual/virtual_host.h"
#include "services/posix_file_system.h"

// A tone by what the ear notices: its frequency and its length in clock ticks.
struct ToneTicks {
    int frequency = 0;
    double ticks = 0;  // to the 1/22 tick the speaker works in
    friend bool operator==(const ToneTicks&, const ToneTicks&) = default;
};
void PrintTo(const ToneTicks& tone, std::ostream* os);

// Fills game.tileTable with 23 made-up 8 x 8 tiles, no two alike, for programs
// that draw cells without the game's data files.
void useDistinctTiles(Game& game);

class Scenario {
public:
    struct Options {
        // What runs: the whole program by default, or any one procedure.
        std::function<int(Game&)> entry{};
        double startTime = 12 * 3600;  // time of day, seconds since midnight
        bool failDisplay = false;      // no graphics adapter
        // The game's own data files where it looks after the current directory.
        bool dataFiles = true;
        // Files put in the game's current directory before the game starts.
        std::map<std::string, std::string> files{};
        // The first random() draws, in order.
        std::vector<float> randomDraws{};
        // Tones kept at most (soaks need not keep them all).
        std::size_t toneCap = static_cast<std::size_t>(-1);
        // On the real disk, through the desktop's file system, for what only a
        // real disk has (links, permissions, other processes): `directory` is
        // then the game's current one, a fresh temporary one when empty (and
        // removed afterwards). The process's own current directory is never
        // changed.
        bool onDisk = false;
        std::filesystem::path directory{};
        // On disk: the arena files in this directory instead of the current
        // one, or nowhere at all (a desktop without a home directory).
        std::filesystem::path arenaDirectory{};
        bool noArenaDirectory = false;
        // On disk without `dataFiles`: a data directory of the test's own.
        std::filesystem::path dataDirectory{};
    };

    Scenario();  // the whole game, with its data files
    explicit Scenario(Options options);
    // One procedure of the game on a fresh Game, e.g. textEntry at a cell.
    explicit Scenario(std::function<void(Game&)> entry);
    Scenario(const Scenario&) = delete;
    Scenario& operator=(const Scenario&) = delete;
    // Closes the window if the game still runs, waits for it to end, and
    // removes the temporary directory.
    ~Scenario();

    // Keys by their script names ("A", "7", "ENTER", "UP", "KP8", ...).
    Scenario& key(std::string_view name);
    template <typename... Names>
    Scenario& keys(Names... names) {
        (key(std::string_view(names)), ...);
        return *this;
    }
    Scenario& keys(std::initializer_list<std::string_view> names);
    Scenario& type(std::string_view text);  // one key a character
    Scenario& down(std::string_view name);  // held: the PC's typematic repeat applies
    Scenario& up(std::string_view name);
    Scenario& wait(double seconds);
    Scenario& ticks(int n);
    Scenario& quit();  // closes the window, as a player would

    // The screen.
    std::vector<std::string> textRows() const;  // 25 rows, UTF-8
    std::string text() const;                   // the rows, each ended by '\n'
    std::string textRow(int row) const;         // row 1-25
    bool shows(std::string_view text) const;    // anywhere on one row
    char cell(int x, int y) const;              // '.', '#', 'T', '1', '2', 'a', 'b' or '?'
    std::vector<std::string> arena() const;     // 23 rows of 40 letters
    int pixel(int x, int y) const;

    // The speaker.
    const std::vector<Tone>& tones() const { return host_->tones(); }
    std::vector<ToneTicks> toneTicks() const { return toneTicksSince(0); }
    std::size_t mark() const { return host_->tones().size(); }
    std::vector<ToneTicks> toneTicksSince(std::size_t mark) const;

    // The rest of the machine.
    Game& game() { return *game_; }
    VirtualHost& host() { return *host_; }
    double now() const { return host_->now(); }
    bool finished() const { return finished_; }
    int exitStatus() const { return exitStatus_; }
    const std::vector<std::string>& terminal() const { return host_->terminal(); }
    const std::vector<std::string>& diagnostics() const { return host_->diagnostics(); }
    // The files of the game's current directory: "" when it does not exist.
    std::string file(const std::string& name) const;
    bool hasFile(const std::string& name) const;
    std::vector<std::string> fileNames() const;  // sorted
    void makeDirectory(const std::string& name);
    // The disk in memory, and the faults put into the game's file system.
    MemoryFileSystem& memory() { return host_->memoryFiles(); }
    FileFaults& faults() { return host_->fileFaults(); }
    // On disk: the game's current directory.
    const std::filesystem::path& dir() const;

private:
    void start(Options options);
    void press(std::string_view name, bool down);
    // Lets the game run until it is idle again or has ended.
    void resume();
    // On the game's thread, from the host at an input wait.
    void onIdle();

    bool onDisk_ = false;
    bool ownDir_ = false;  // made for the scenario, removed with it
    std::filesystem::path dir_;
    std::unique_ptr<PosixFileSystem> disk_;
    std::unique_ptr<VirtualHost> host_;
    std::unique_ptr<Game> game_;

    // Strict hand-over: exactly one of the two threads runs at any time.
    std::mutex mutex_;
    std::condition_variable turn_;
    bool gameTurn_ = false;
    bool finished_ = false;
    int exitStatus_ = 0;
    std::optional<std::string> failure_;  // the game hung or threw
    std::thread thread_;
};
