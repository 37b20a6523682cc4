// SPDX-License-Identifier: GPL-3.0-or-later
// Plays a parsed script against the game on the virtual host: each command runs
// when the game sits idle waiting for input, so what it looks at is the screen
// after every key before it has had its full effect. The `at` key events are
// queued on the host for their own moments when the runner is made.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

#include "hosts/virtual/virtual_host.h"
#include "services/script.h"
#include "services/settings.h"

struct Game;

// The exit status when the run itself failed (a hung game, a file that could not
// be written); a script that does not parse gives 2 before the game starts.
inline constexpr int runFailedStatus = 3;
inline constexpr int badScriptStatus = 2;

class ScriptRunner {
public:
    ScriptRunner(const Script& script, Game& game, VirtualHost& host, std::ostream& out);

    // The host's driver: runs commands until one lets the game go on. After the
    // last command it closes the window.
    void onIdle();

    bool allRun() const { return next_ >= script_.commands.size(); }
    // Line of the first command not run, once the game has ended early.
    int nextLine() const;
    // A command that could not be carried out; the window was closed then.
    const std::optional<std::string>& failure() const { return failure_; }

private:
    // Carries out one command; true when the game must run before the next.
    bool run(const ScriptCommand& command);
    bool reached(double secondsAfterStart);
    void press(const KeyChord& chord, bool down);

    const Script& script_;
    Game& game_;
    VirtualHost& host_;
    std::ostream& out_;
    std::size_t next_ = 0;
    std::optional<std::string> failure_;
};

struct ScriptRunOptions {
    std::function<int(Game&)> entry;  // the program to run, runGame for the real one
    std::filesystem::path dataDirectory;
    std::filesystem::path tonesFile;  // empty: none written
    std::filesystem::path wavFile;    // empty: none written
    InputSettings input;              // the key map and the key repeat
    PlayersSettings players;          // the computer players beside the host
};

// Runs `script` from start to end; returns the exit status. Commands' output and
// the game's terminal lines go to `out`, problems to `err`.
int runScript(const Script& script, const ScriptRunOptions& options, std::ostream& out,
              std::ostream& err);

// The whole velkards-script program: arguments, reading and parsing the script,
// the run. `entry` is the game.
int scriptMain(int argc, char** argv, const std::function<int(Game&)>& entry);
