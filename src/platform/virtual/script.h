// The command scripts the script runner plays: one command a line, blank lines
// and lines starting with '#' ignored.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/key_names.h"

struct ScriptCommand {
    enum class Kind : std::uint8_t { key, down, up, wait, ticks, text, arena, shot, quit };
    Kind kind = Kind::quit;
    int line = 0;            // where it was written, counting from 1
    KeyChord key;            // key, down, up
    double seconds = 0;      // wait
    std::int64_t ticks = 0;  // ticks
    std::string file;        // shot
};

struct Script {
    double startTime = 12 * 3600;  // time of day, seconds since midnight
    // `type TEXT` arrives here as one key command per character.
    std::vector<ScriptCommand> commands;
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
