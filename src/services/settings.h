// SPDX-License-Identifier: GPL-3.0-or-later
// What the player can set: filled once at start-up from the built-in defaults,
// then the config file, then the VELKARDS_* environment variables, then the
// command line, each overriding the one before. Every default is the game as
// it always was.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "pc/keyboard.h"
#include "services/input_map.h"
#include "services/opponent_choice.h"

inline constexpr int maxScale = 16;

struct Settings {
    // [display]
    int scale = 0;            // window size as a multiple of 320 x 200; 0: the largest that fits
    bool aspect = false;      // stretch to 4:3, as a CGA picture looked on its monitor
    bool fullscreen = false;  // start in full screen (Alt+Enter switches)
    // [sound]
    int volume = 25;     // percent
    bool filter = true;  // sound like a small speaker
    // [input]
    KeyRepeat repeat = KeyRepeat::pc;
    // [players]: the computer plays one side (or both) through its keys.
    OpponentLevel opponent = OpponentLevel::none;
    OpponentSide opponentSide = OpponentSide::player2;
    // [keys]: which emulated PC key each host input stands for.
    InputMap keys{};
    // [files]
    // Where the arena files are kept; empty: the current directory, or the
    // player's data directory when started from the desktop.
    std::string arenaDirectory{};
    // Started from the desktop menu, whose current directory is the home
    // directory: the arenas go to $XDG_DATA_HOME/velkards/arenas instead.
    bool desktop = false;
    // Where the data files that come with the game are, after the current
    // directory; empty: beside the program, else the install's share/velkards.
    std::filesystem::path dataDirectory{};
    // [network]: playing with a guest on another machine.
    std::string host{};  // [ADDRESS:]PORT to wait for a guest on; empty: no guest
    std::string join{};  // ADDRESS[:PORT] of a host to join instead of playing here
    std::string code{};  // the session code the host shows, to join it
    // For tests: every tone as it starts: those played (here or as a guest),
    // or those sent to the guest (host).
    std::string toneLog{};
    // For measurements: the traffic of each guest's visit (host).
    std::string trafficLog{};
    // For measurements: poll instead of sleeping while the game waits.
    bool noIdle = false;
    // For measurements: a file that gets, for every key pressed, the
    // milliseconds from the key event to the next frame on the screen.
    std::string latencyLog{};
    // [session]: a file that gets the session's keys as a script, as they come.
    std::string record{};
    // A recorded session to play back in the window instead of the keyboard.
    std::string replay{};

    // To add a setting: a field here and its line in settingOptions()
    // (settings.cpp); the file, the variable, the option and --help follow.
    friend bool operator==(const Settings&, const Settings&) = default;
};

// One setting as every source names it. `set` takes the value as text and
// says what is wrong with it instead (the setting then keeps its value);
// `get` gives the value as the config file writes it.
struct SettingOption {
    std::string_view section;    // in the config file; empty: not in the file
    std::string_view name;       // "--NAME" on the command line; the file has '_' for '-'
    std::string_view valueName;  // "N", "on|off", ...; empty: a switch, "--NAME" alone sets it
    std::string_view help;       // what it does, for --help and the written file
    std::function<std::optional<std::string>(Settings&, std::string_view)> set;
    std::function<std::string(const Settings&)> get;
};

// Every setting, in the order --help and the written config file show them.
std::span<const SettingOption> settingOptions();
const SettingOption* findSetting(std::string_view section, std::string_view name);
// The environment variable of a setting: VELKARDS_ and its name in capitals,
// '-' as '_' (VELKARDS_NO_IDLE for no-idle).
std::string variableName(const SettingOption& option);
// The name in the config file: opponent_side for opponent-side.
std::string fileKeyName(const SettingOption& option);
// "--scale" for scale.
std::string optionName(const SettingOption& option);

// Where complaints about settings go: one line each, the program's name first.
struct SettingsReport {
    std::ostream& out;
    std::string_view program = "velkards";
    void say(std::string_view where, std::string_view what) const;
};

// Sets `option` from `value`. A bad value leaves the setting as it was; the
// complaint says what was wrong and what is used instead.
std::optional<std::string> applySetting(Settings& settings, const SettingOption& option,
                                        std::string_view value);

// Reads every VELKARDS_* variable of a setting through `lookUp` (getenv by
// default). Empty variables are as good as unset.
using EnvironmentLookUp = std::function<const char*(const char*)>;
void applyEnvironment(Settings& settings, const EnvironmentLookUp& lookUp,
                      const SettingsReport& report);
// The defaults, then the environment.
Settings settingsFromEnvironment(std::ostream& errors, const EnvironmentLookUp& lookUp);
Settings settingsFromEnvironment(std::ostream& errors);
