// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/settings.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <ostream>
#include <system_error>
#include <vector>

namespace {

using Problem = std::optional<std::string>;

std::string lowered(std::string_view text) {
    std::string s(text);
    std::ranges::transform(s, s.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// The kinds of value a setting takes. Each makes the option's set and get.

SettingOption number(std::string_view section, std::string_view name, int Settings::*field, int low,
                     int high, std::string_view help) {
    return {section,
            name,
            "N",
            help,
            [=](Settings& s, std::string_view text) -> Problem {
                int value = 0;
                const auto [end, error] =
                    std::from_chars(text.data(), text.data() + text.size(), value);
                if (error != std::errc{} || end != text.data() + text.size() || value < low ||
                    value > high) {
                    return "is not a whole number from " + std::to_string(low) + " to " +
                           std::to_string(high);
                }
                s.*field = value;
                return std::nullopt;
            },
            [=](const Settings& s) { return std::to_string(s.*field); }};
}

// 0 or 1, as the file writes it; on/off, yes/no and true/false are taken too.
std::optional<bool> onOffValue(std::string_view text) {
    const std::string v = lowered(text);
    if (v == "1" || v == "on" || v == "yes" || v == "true") return true;
    if (v == "0" || v == "off" || v == "no" || v == "false") return false;
    return std::nullopt;
}

SettingOption onOff(std::string_view section, std::string_view name, bool Settings::*field,
                    std::string_view valueName, std::string_view help) {
    return {section,
            name,
            valueName,
            help,
            [=](Settings& s, std::string_view text) -> Problem {
                const auto value = onOffValue(text);
                if (!value) return std::string("must be 0 or 1 (off or on)");
                s.*field = *value;
                return std::nullopt;
            },
            [=](const Settings& s) { return std::string(s.*field ? "1" : "0"); }};
}

// A switch: "--NAME" alone turns it on; every other source takes 0 or 1.
SettingOption toggle(std::string_view section, std::string_view name, bool Settings::*field,
                     std::string_view help) {
    return onOff(section, name, field, "", help);
}

template <typename Value>
struct Choice {
    std::string_view name;
    Value value;
};

template <typename Value, std::size_t n>
SettingOption choice(std::string_view section, std::string_view name, Value Settings::*field,
                     std::string_view valueName, std::array<Choice<Value>, n> choices,
                     std::string_view help) {
    return {section,
            name,
            valueName,
            help,
            [=](Settings& s, std::string_view text) -> Problem {
                const std::string v = lowered(text);
                for (const auto& c : choices) {
                    if (v == c.name) {
                        s.*field = c.value;
                        return std::nullopt;
                    }
                }
                std::string names;
                for (const auto& c : choices)
                    names += (names.empty() ? "" : " or ") + std::string(c.name);
                return "must be " + names;
            },
            [=](const Settings& s) {
                for (const auto& c : choices) {
                    if (s.*field == c.value) return std::string(c.name);
                }
                return std::string();
            }};
}

SettingOption text(std::string_view section, std::string_view name, std::string Settings::*field,
                   std::string_view valueName, std::string_view help) {
    return {section,
            name,
            valueName,
            help,
            [=](Settings& s, std::string_view value) -> Problem {
                if (value.empty()) return std::string("is empty");
                s.*field = value;
                return std::nullopt;
            },
            [=](const Settings& s) { return s.*field; }};
}

// A file name that may be left empty: no file.
SettingOption optionalFile(std::string_view section, std::string_view name,
                           std::string Settings::*field, std::string_view help) {
    return {section,
            name,
            "FILE",
            help,
            [=](Settings& s, std::string_view value) -> Problem {
                s.*field = value;
                return std::nullopt;
            },
            [=](const Settings& s) { return s.*field; }};
}

SettingOption directory(std::string_view section, std::string_view name,
                        std::filesystem::path Settings::*field, std::string_view help) {
    return {section,
            name,
            "DIR",
            help,
            [=](Settings& s, std::string_view value) -> Problem {
                std::error_code error;
                if (value.empty() || !std::filesystem::is_directory(value, error)) {
                    return std::string("is not a directory");
                }
                s.*field = value;
                return std::nullopt;
            },
            [=](const Settings& s) { return (s.*field).string(); }};
}

// Every setting. A new one is one line here (and its field in Settings): the
// config file, the VELKARDS_* variable, the command-line option, --help and
// --write-config all come from this table.
const std::vector<SettingOption>& table() {
    static const std::vector<SettingOption> options{
        number("display", "scale", &Settings::scale, 0, maxScale,
               "window size as a multiple of 320 x 200; 0: the largest that fits"),
        toggle("display", "aspect", &Settings::aspect,
               "stretch the picture to 4:3, as a CGA monitor showed it"),
        toggle("display", "fullscreen", &Settings::fullscreen,
               "start in full screen (Alt+Enter switches)"),
        number("sound", "volume", &Settings::volume, 0, 100, "loudness of the speaker, percent"),
        onOff("sound", "filter", &Settings::filter, "on|off",
              "sound like a small PC speaker rather than a bare square wave"),
        choice("input", "repeat", &Settings::repeat, "pc|each",
               std::array<Choice<KeyRepeat>, 2>{{{"pc", KeyRepeat::pc}, {"each", KeyRepeat::each}}},
               "pc: only the key pressed last repeats, as on the PC; each: every held key "
               "repeats"),
        choice("players", "opponent", &Settings::opponent, "LEVEL",
               std::array<Choice<OpponentLevel>, 4>{{{"none", OpponentLevel::none},
                                                     {"easy", OpponentLevel::easy},
                                                     {"normal", OpponentLevel::normal},
                                                     {"hard", OpponentLevel::hard}}},
               "the computer plays a side at LEVEL: easy, normal or hard; none: two people play"),
        choice("players", "opponent-side", &Settings::opponentSide, "1|2|both",
               std::array<Choice<OpponentSide>, 3>{{{"2", OpponentSide::player2},
                                                    {"1", OpponentSide::player1},
                                                    {"both", OpponentSide::both}}},
               "the side the computer plays: 1 (E S D F, Tab), 2 (the keypad), or both, "
               "for a match to watch"),
        // Empty in the file is the current directory, as when it is not there.
        {"files", "arenas", "DIR",
         "keep the arena files in DIR (made, with the sample arenas, when missing) "
         "instead of the current directory",
         [](Settings& s, std::string_view value) -> Problem {
             s.arenaDirectory = value;
             return std::nullopt;
         },
         [](const Settings& s) { return s.arenaDirectory; }},
        toggle("", "desktop", &Settings::desktop,
               "started from the desktop menu: keep the arena files in "
               "$XDG_DATA_HOME/velkards/arenas"),
        optionalFile("session", "record", &Settings::record,
                     "write the keys of the session to FILE as it is played (replacing what "
                     "is there), to replay it later; empty: none"),
        directory("", "data", &Settings::dataDirectory,
                  "where the game's own data files are, after the current directory"),
        toggle("", "no-idle", &Settings::noIdle,
               "for measurements: poll instead of sleeping while the game waits"),
        text("", "latency-log", &Settings::latencyLog, "FILE",
             "for measurements: write the milliseconds from each key to its frame"),
        text("", "replay", &Settings::replay, "FILE",
             "play a recorded session back in the window; Esc stops it"),
        text("", "host", &Settings::host, "[ADDRESS:]PORT",
             "wait for a guest on another machine to play with (UDP port; 0: any free one)"),
        text("", "join", &Settings::join, "ADDRESS[:PORT]",
             "join the game of a host on another machine, with --code"),
        text("", "code", &Settings::code, "CODE", "the session code the host shows, for --join"),
        text("", "tone-log", &Settings::toneLog, "FILE",
             "for tests: write the tones sent to the guest (--host) or played (--join)"),
        text("", "traffic-log", &Settings::trafficLog, "FILE",
             "for measurements: write the bytes sent to each guest (--host)"),
    };
    return options;
}

}  // namespace

std::span<const SettingOption> settingOptions() {
    return table();
}

// The file writes opponent_side; opponent-side is taken too.
const SettingOption* findSetting(std::string_view section, std::string_view name) {
    const std::string s = lowered(section);
    std::string n = lowered(name);
    std::replace(n.begin(), n.end(), '-', '_');
    for (const SettingOption& option : table()) {
        if (!option.section.empty() && option.section == s && fileKeyName(option) == n)
            return &option;
    }
    return nullptr;
}

std::string fileKeyName(const SettingOption& option) {
    std::string name(option.name);
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

std::string variableName(const SettingOption& option) {
    std::string name = "VELKARDS_";
    for (const char c : option.name)
        name += c == '-' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

std::string optionName(const SettingOption& option) {
    return "--" + std::string(option.name);
}

void SettingsReport::say(std::string_view where, std::string_view what) const {
    out << program << ": " << where << ": " << what << '\n';
}

std::optional<std::string> applySetting(Settings& settings, const SettingOption& option,
                                        std::string_view value) {
    const Problem problem = option.set(settings, value);
    if (!problem) return std::nullopt;
    const std::string kept = option.get(settings);
    return "\"" + std::string(value) + "\" " + *problem +
           (kept.empty() ? "; the default is used" : "; using " + kept);
}

void applyEnvironment(Settings& settings, const EnvironmentLookUp& lookUp,
                      const SettingsReport& report) {
    for (const SettingOption& option : table()) {
        const std::string variable = variableName(option);
        const char* value = lookUp(variable.c_str());
        if (value == nullptr || *value == '\0') continue;
        if (const auto complaint = applySetting(settings, option, value)) {
            report.say(variable, *complaint);
        }
    }
}

Settings settingsFromEnvironment(std::ostream& errors, const EnvironmentLookUp& lookUp) {
    Settings settings;
    applyEnvironment(settings, lookUp, SettingsReport{errors});
    return settings;
}

Settings settingsFromEnvironment(std::ostream& errors) {
    return settingsFromEnvironment(errors, [](const char* name) { return std::getenv(name); });
}
