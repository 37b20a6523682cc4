// SPDX-License-Identifier: GPL-3.0-or-later
// A scenario: the game (or one of its procedures) running on the virtual host in
// a fresh temporary directory, driven the way a player drives it. Every command
// returns once the game is idle again, waiting for input, or has ended.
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
        bool dataFiles = true;         // the game's own data files in game.dataDirectory
        // Files put in the temporary directory before the game starts.
        std::map<std::string, std::string> files{};
        // The first random() draws, in order.
        std::vector<float> randomDraws{};
        // Tones kept at most (soaks need not keep them all).
        std::size_t toneCap = static_cast<std::size_t>(-1);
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
    const std::filesystem::path& dir() const { return dir_; }
    std::string file(const std::string& name) const;  // "" when it does not exist
    bool hasFile(const std::string& name) const;

private:
    void start(Options options);
    void press(std::string_view name, bool down);
    // Lets the game run until it is idle again or has ended.
    void resume();
    // On the game's thread, from the host at an input wait.
    void onIdle();

    std::filesystem::path previousDir_;
    std::filesystem::path dir_;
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
