// SPDX-License-Identifier: GPL-3.0-or-later
// What can be set: filled once at start-up from the built-in defaults, then the
// config file, then the VELKARDS_* environment variables, then the command
// line, each overriding the one before. Every default is the game as it always
// was. The player's settings come in one record a part (display, sound, input
// and so on), so that each host takes the parts it uses; the knobs for tests
// and measurements are kept apart from them.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pc/keyboard.h"
#include "pc/result.h"
#include "services/input_map.h"
#include "services/opponent_choice.h"
#include "services/printable.h"

inline constexpr int maxScale = 16;
inline constexpr int maxRemoteWatchers = 64;
// No value is longer: a path the system takes is shorter (PATH_MAX), and a
// config file holds every setting's value whole.
inline constexpr std::size_t maxValueLength = 4096;

// Whether a host's own keys wait as long as its guest's take to come.
enum class EqualDelaySetting : std::uint8_t { automatic, on, off };

// [display]
struct DisplaySettings {
    int scale = 0;            // window size as a multiple of 320 x 200; 0: the largest that fits
    bool aspect = false;      // stretch to 4:3, as a CGA picture looked on its monitor
    bool fullscreen = false;  // start in full screen (Alt+Enter switches)
    friend bool operator==(const DisplaySettings&, const DisplaySettings&) = default;
};

// [sound]
struct SoundSettings {
    int volume = 25;     // percent
    bool filter = true;  // sound like a small speaker
    friend bool operator==(const SoundSettings&, const SoundSettings&) = default;
};

inline constexpr int minDeadZone = 5;
inline constexpr int maxDeadZone = 95;

// [pads]: which pad is whose, and how far a stick goes before it counts.
struct PadSettings {
    // How far a stick (or a trigger) must go, in percent of its travel, to
    // count as pressed; it lets go once back under three quarters of that, so
    // that one resting near the edge does not flicker.
    int deadZone = 50;
    // The pad of player 1 and of player 2, by its name (or a part of it, in any
    // letter case) or its GUID; empty: the pads take the players in the order
    // they are plugged in.
    std::array<std::string, padCount> names{};
    friend bool operator==(const PadSettings&, const PadSettings&) = default;
};

// [input], [pads] and [keys]: how the player's keys and pads become the PC's.
struct InputSettings {
    KeyRepeat repeat = KeyRepeat::pc;
    InputMap keys{};  // which emulated PC key each host input stands for
    PadSettings pads{};
    friend bool operator==(const InputSettings&, const InputSettings&) = default;
};

// [players]: the computer plays one side (or both) through its keys.
struct PlayersSettings {
    OpponentLevel opponent = OpponentLevel::none;
    OpponentSide opponentSide = OpponentSide::player2;
    friend bool operator==(const PlayersSettings&, const PlayersSettings&) = default;
};

// [files], and where the game's own data files are.
struct FileSettings {
    // Where the arena files are kept; empty: the current directory, or the
    // player's data directory when started from the desktop.
    std::string arenaDirectory{};
    // Started from the desktop menu, whose current directory is the home
    // directory: the arenas go to $XDG_DATA_HOME/velkards/arenas instead.
    bool desktop = false;
    // Where the data files that come with the game are, after the current
    // directory; empty: beside the program, else the install's share/velkards.
    std::filesystem::path dataDirectory{};
    friend bool operator==(const FileSettings&, const FileSettings&) = default;
};

// [session]
struct SessionSettings {
    std::string record{};  // a file that gets the session's keys as a script, as they come
    std::string replay{};  // a recorded session to play back in the window instead of the keyboard
    friend bool operator==(const SessionSettings&, const SessionSettings&) = default;
};

// Playing with a guest on another machine.
struct NetworkSettings {
    std::string host{};  // [ADDRESS:]PORT to wait for a guest on; empty: no guest
    std::string join{};  // ADDRESS[:PORT] of a host to join instead of playing here
    std::string code{};  // the session code the host shows, to join it
    bool watch = false;  // join only to watch, not to play
    // [remote]
    EqualDelaySetting equalDelay = EqualDelaySetting::automatic;
    int watchers = 0;         // guests a host lets watch beside its player
    bool portMapping = true;  // a host asks its router to pass its port on
    friend bool operator==(const NetworkSettings&, const NetworkSettings&) = default;
};

// Everything a player may set.
struct PlayerSettings {
    DisplaySettings display{};
    SoundSettings sound{};
    InputSettings input{};
    PlayersSettings players{};
    FileSettings files{};
    SessionSettings session{};
    NetworkSettings network{};
    friend bool operator==(const PlayerSettings&, const PlayerSettings&) = default;
};

// For tests and measurements, never for playing: options and variables only,
// with no place in the config file.
struct ProbeSettings {
    // Poll instead of sleeping while the game waits.
    bool noIdle = false;
    // A file that gets, for every key pressed, the milliseconds from the key
    // event to the next frame on the screen.
    std::string latencyLog{};
    // Every tone as it starts, as this machine's speaker plays it (the
    // game's own, a host's or a guest's).
    std::string toneLog{};
    // The traffic of each guest's visit (host), or what came from the host
    // (guest).
    std::string trafficLog{};
    friend bool operator==(const ProbeSettings&, const ProbeSettings&) = default;
};

struct Settings {
    PlayerSettings player{};
    ProbeSettings probes{};

    // To add a setting: a field in its part and its line in settingOptions()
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
    std::string help;            // what it does, for --help and the written file
    std::function<Result<void>(Settings&, std::string_view)> set;
    std::function<std::string(const Settings&)> get;
    // What the setting is when its value is empty, as --help and the written
    // file tell its default: "none", "the current directory".
    std::string_view emptyMeans = "none";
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
// The default as --help and the written file tell it: "0", "on", "none",
// "beside the program, else the install's share/velkards".
std::string shownDefault(const SettingOption& option);

// A setting that could not be used: where it was (a file, a variable, an
// option), the file's line, and what was wrong with it and what is used instead.
struct SettingsComplaint {
    std::string where;
    int line = 0;  // of the file; 0: not a line of a file
    std::string what;
    friend bool operator==(const SettingsComplaint&, const SettingsComplaint&) = default;
};

// The complaints about the settings, in the order they were found; each host
// shows them its own way.
struct SettingsReport {
    std::vector<SettingsComplaint> complaints;

    void say(std::string_view where, std::string_view what) { say(where, 0, what); }
    // Bytes that are not printable (a file of junk) come out escaped.
    void say(std::string_view where, int line, std::string_view what) {
        complaints.push_back({printable(where), line, printable(what)});
    }
};

// A complaint as the desktop's terminal shows it, without the line's end:
// "velkards: test.conf:3: [display] scale: ...", "velkards: --zoom 3: ...".
std::string complaintLine(std::string_view program, const SettingsComplaint& complaint);

// Sets `option` from `value`. A bad value leaves the setting as it was; the
// failure says what was wrong and what is used instead.
Result<void> applySetting(Settings& settings, const SettingOption& option, std::string_view value);

// Reads every VELKARDS_* variable of a setting through `lookUp` (getenv by
// default). Empty variables are as good as unset.
using EnvironmentLookUp = std::function<const char*(const char*)>;
void applyEnvironment(Settings& settings, const EnvironmentLookUp& lookUp, SettingsReport& report);
// The defaults, then the environment.
Settings settingsFromEnvironment(SettingsReport& report, const EnvironmentLookUp& lookUp);
Settings settingsFromEnvironment(SettingsReport& report);
