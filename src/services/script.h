// SPDX-License-Identifier: GPL-3.0-or-later
// The script language: what velkards-script plays, what a recorded session
// holds and what a replay feeds the game. One command a line, blank lines and
// lines starting with '#' ignored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/host.h"
#include "pc/result.h"
#include "services/key_names.h"

// `shot FILE.png SCALE` draws each pixel as SCALE x SCALE, up to 2560 x 1600.
inline constexpr int maxShotScale = 8;

struct ScriptCommand {
    enum class Kind : std::uint8_t { key, down, up, wait, ticks, text, arena, shot, quit };
    Kind kind = Kind::quit;
    int line = 0;            // where it was written, counting from 1
    KeyChord key;            // key, down, up
    bool alone = false;      // down: the key repeats on its own while held (a pad's direction)
    double seconds = 0;      // wait
    std::int64_t ticks = 0;  // ticks
    std::string file;        // shot
    int scale = 1;           // shot: each pixel drawn as scale x scale
    // Seconds after the program started before which the command does not run:
    // the latest `at` line above it, so that a script reads down in time.
    double notBefore = 0;
};

// An `at` line: a key event at a moment of its own, whatever the game is doing.
struct ScriptKeyEvent {
    ScriptCommand::Kind kind = ScriptCommand::Kind::key;  // key, down or up
    int line = 0;
    double seconds = 0;  // after the program started
    KeyChord key;
    bool alone = false;  // down: the key repeats on its own while held
};

struct Script {
    double startTime = 12 * 3600;  // time of day, seconds since midnight
    // `type TEXT` arrives here as one key command per character.
    std::vector<ScriptCommand> commands;
    std::vector<ScriptKeyEvent> keyEvents;  // in the order written
    // The latest `at` moment, a key's or a mark's; 0 without any. The script
    // runs at least until then.
    double lastMoment = 0;
};

struct ScriptError {
    int line = 0;
    std::string message;
};

struct ParsedScript {
    Script script;
    std::optional<ScriptError> error;  // the first fault found; the script is unusable then
};

ParsedScript parseScript(std::string_view text);

// Reads and parses the script at `path`, called `kind` ("script",
// "recording") in messages. A failure says why, naming the file:
// "FILE: is a folder, not a recording", "FILE:LINE: what is wrong".
Result<Script> readScriptFile(const std::filesystem::path& path, std::string_view kind);
// A script is text a person or a session wrote; more than this is not one.
inline constexpr std::size_t maxScriptBytes = std::size_t{256} << 20;

// "HH:MM:SS" or "HH:MM:SS.ffffff" (up to six digits of fraction) as seconds since
// midnight, exactly as a `time` line reads it.
std::optional<double> parseTimeOfDay(std::string_view s);
// Digits with an optional fraction ("2", "0.5", ".25"), as `wait` and `at` read them.
std::optional<double> parseSeconds(std::string_view s);

// A host event of an `at` line, at host seconds `at` (the start time plus the
// line's moment).
struct TimedHostEvent {
    double at = 0;
    HostEvent event;
};
// Every event of the `at` lines in time order, equal moments as written; a key
// typed with Shift has the Shift go down before it and up after it.
std::vector<TimedHostEvent> keyEventTimeline(const Script& script);
