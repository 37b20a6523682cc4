// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/settings.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <optional>
#include <system_error>
#include <vector>

namespace {

// Keeps one table that ties each setting's names to a pair of functions, one that checks text and
// stores it and one that reads the value back as text. Small factory functions build the rows,
// each given an accessor that picks one field out of a Settings, so no row holds a value itself.
// Text from outside goes through applySetting, which screens it, calls the row's setter and, on
// failure, asks the row's getter what value is still in force. The environment pass walks the
// whole table this way and gathers failures in a report rather than stopping at the first. The
// table is built on first use and is constant from then on, while the Settings being filled
// belongs to the caller.
std::string lowered(std::string_view text) {
    std::string s(text);
    // The lambda takes unsigned char because std::tolower is undefined for negative values other
    // than EOF, which a plain char above 127 can be.
    std::ranges::transform(s, s.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Where a setting is kept: a field of one part of the player's settings, or
// one of the probes. Called on a Settings, const or not, it gives that field.
template <typename Part, typename T>
auto player(Part PlayerSettings::*part, T Part::*field) {
    // The return type must be `auto&`: plain `auto` would hand back a copy, and a setter's
    // assignment would never reach the Settings. As `settings` is deduced, a const Settings gives
    // a const reference, so one accessor serves both set and get.
    return [ part, field ](auto& settings) -> auto& {
        return settings.player.*part.*field;
    };
}
template <typename T>
auto pads(T PadSettings::*field) {
    // The pad settings lie one level deeper than the other parts, inside input, so the two member
    // pointers of player() cannot reach them.
    return [field](auto& settings) -> auto& {
        return settings.player.input.pads.*field;
    };
}
auto padName(std::size_t pad) {
    // The index is not checked, so `pad` must be below padCount. The table passes 0 for player 1
    // and 1 for player 2.
    return [pad](auto& settings) -> auto& {
        return settings.player.input.pads.names[pad];
    };
}
template <typename T>
auto probe(T ProbeSettings::*field) {
    return [field](auto& settings) -> auto& {
        return settings.probes.*field;
    };
}

// The kinds of value a setting takes. Each makes the option's set and get from
// `field`, the setting's place (player() or probe()).

// Its help starts with the range: "0-16: window size ...".
template <typename Field>
SettingOption number(std::string_view section, std::string_view name, Field field, int low,
                     int high, std::string_view help) {
    // The section and name stay views into the caller's text, so they must outlive the option; the
    // table passes string literals. The help is a string of its own because the range is joined to
    // it here.
    return {section,
            name,
            "N",
            std::to_string(low) + "-" + std::to_string(high) + ": " + std::string(help),
            [=](Settings& s, std::string_view text) -> Result<void> {
                int value = 0;
                // from_chars takes no leading blank or plus sign and ignores the locale. It stops
                // at the first character that is no digit and still reports success, so the end
                // has to be compared as well.
                const auto [end, error] =
                    std::from_chars(text.data(), text.data() + text.size(), value);
                // Each test catches something different: "" and "99999999999" set the error,
                // "16px" stops before the end, and "17" for a scale of 0 to 16 fails the range.
                // Without the error test the first two would leave value at 0 and pass as a valid
                // scale.
                if (error != std::errc{} || end != text.data() + text.size() || value < low ||
                    value > high) {
                    // The text starts with a verb because applySetting puts the quoted value
                    // before it: "17" is not a whole number from 0 to 16; using 0.
                    return Failure{"is not a whole number from " + std::to_string(low) + " to " +
                                   std::to_string(high)};
                }
                field(s) = value;
                return {};
            },
            [=](const Settings& s) { return std::to_string(field(s)); }};
}

// 0 or 1, as the file writes it; on/off, yes/no and true/false are taken too.
std::optional<bool> onOffValue(std::string_view text) {
    // Only letter case is forgiven: "ON" counts as on, but " on" with a blank gives nullopt, which
    // keeps an unknown word apart from a plain off.
    const std::string v = lowered(text);
    if (v == "1" || v == "on" || v == "yes" || v == "true") return true;
    if (v == "0" || v == "off" || v == "no" || v == "false") return false;
    return std::nullopt;
}

// The value name matters beyond the help text: shownDefault knows a setting of this kind by an
// empty value name or by exactly "on|off". With another spelling its default would show as 1 or 0.
template <typename Field>
SettingOption onOff(std::string_view section, std::string_view name, Field field,
                    std::string_view valueName, std::string_view help) {
    return {section,
            name,
            valueName,
            std::string(help),
            [=](Settings& s, std::string_view text) -> Result<void> {
                const auto value = onOffValue(text);
                if (!value) return Failure{"must be 0 or 1 (off or on)"};
                field(s) = *value;
                return {};
            },
            [=](const Settings& s) { return std::string(field(s) ? "1" : "0"); }};
}

// A switch: "--NAME" alone turns it on; every other source takes 0 or 1.
template <typename Field>
SettingOption toggle(std::string_view section, std::string_view name, Field field,
                     std::string_view help) {
    return onOff(section, name, field, "", help);
}

// The name must be in lower case, since choice() compares it with lowered input; a capital here
// could never match.
template <typename Value>
struct Choice {
    std::string_view name;
    Value value;
};

// The lambdas keep their own copies of `choices`, so the array may be a temporary in the table
// row. Its order decides how the names are listed when a value is refused.
template <typename Field, typename Value, std::size_t n>
SettingOption choice(std::string_view section, std::string_view name, Field field,
                     std::string_view valueName, std::array<Choice<Value>, n> choices,
                     std::string_view help) {
    return {section,
            name,
            valueName,
            std::string(help),
            [=](Settings& s, std::string_view text) -> Result<void> {
                const std::string v = lowered(text);
                for (const auto& c : choices) {
                    if (v == c.name) {
                        field(s) = c.value;
                        return {};
                    }
                }
                // Joins the names for the message, with " or " before each but the first: the
                // repeat setting gives "must be pc or each".
                std::string names;
                for (const auto& c : choices)
                    names += (names.empty() ? "" : " or ") + std::string(c.name);
                return Failure{"must be " + names};
            },
            [=](const Settings& s) {
                for (const auto& c : choices) {
                    if (field(s) == c.value) return std::string(c.name);
                }
                // Reached when the field holds a value that has no name among the choices. It must
                // be a std::string like the return above, because the lambda's return type is
                // deduced from both.
                return std::string();
            }};
}

// For settings where empty means not given: an empty value is refused instead of quietly switching
// the setting off. applyEnvironment skips empty variables earlier, so this refusal concerns the
// other callers.
template <typename Field>
SettingOption text(std::string_view section, std::string_view name, Field field,
                   std::string_view valueName, std::string_view help) {
    return {section,
            name,
            valueName,
            std::string(help),
            [=](Settings& s, std::string_view value) -> Result<void> {
                if (value.empty()) return Failure{"is empty"};
                // The assignment copies the characters, so the buffer behind `value` need not
                // outlive the call.
                field(s) = value;
                return {};
            },
            [=](const Settings& s) { return field(s); }};
}

// A name that may be left empty: in the file, an empty value is as good as
// none (no file, the current directory).
template <typename Field>
SettingOption mayBeEmpty(std::string_view section, std::string_view name, Field field,
                         std::string_view valueName, std::string_view help) {
    return {section,
            name,
            valueName,
            std::string(help),
            [=](Settings& s, std::string_view value) -> Result<void> {
                // Nothing is checked here, not even whether a named file or directory exists. An
                // empty value puts the field back to empty, which shownDefault then describes
                // through emptyMeans.
                field(s) = value;
                return {};
            },
            [=](const Settings& s) { return field(s); }};
}

// Takes the option by value, changes that copy and returns it, so it can wrap any factory call
// inside the table. Rows not wrapped keep "none". The meaning is stored as a view and must outlive
// the option.
SettingOption emptyMeaning(SettingOption option, std::string_view meaning) {
    option.emptyMeans = meaning;
    return option;
}

// Unlike mayBeEmpty, this wants a directory that exists at the moment of setting; a relative path
// is looked up from the current directory of that moment.
template <typename Field>
SettingOption directory(std::string_view section, std::string_view name, Field field,
                        std::string_view help) {
    return {section,
            name,
            "DIR",
            std::string(help),
            [=](Settings& s, std::string_view value) -> Result<void> {
                // With an error code, is_directory returns false when the path cannot be examined,
                // instead of throwing out of the setter. Such a path is then refused like one that
                // is missing.
                std::error_code error;
                if (value.empty() || !std::filesystem::is_directory(value, error)) {
                    return Failure{"is not a directory"};
                }
                field(s) = value;
                return {};
            },
            [=](const Settings& s) { return field(s).string(); }};
}

// Every setting. A new one is one line here (and its field in Settings): the
// config file, the VELKARDS_* variable, the command-line option, --help and
// --write-config all come from this table.
const std::vector<SettingOption>& table() {
    using P = PlayerSettings;
    // Built once, on the first call, and never changed after that. The pointers from findSetting
    // and the span from settingOptions() point into this vector, so they stay good only because no
    // row is added or removed later.
    static const std::vector<SettingOption> options{
        number("display", "scale", player(&P::display, &DisplaySettings::scale), 0, maxScale,
               "window size as a multiple of 320 x 200; 0: the largest that fits the desktop"),
        toggle("display", "aspect", player(&P::display, &DisplaySettings::aspect),
               "stretch the picture to 4:3, as a CGA monitor showed it"),
        toggle("display", "fullscreen", player(&P::display, &DisplaySettings::fullscreen),
               "start in full screen (Alt+Enter switches)"),
        number("sound", "volume", player(&P::sound, &SoundSettings::volume), 0, 100,
               "loudness of the speaker, in percent"),
        onOff("sound", "filter", player(&P::sound, &SoundSettings::filter), "on|off",
              "sound like a small PC speaker rather than a bare square wave"),
        choice("input", "repeat", player(&P::input, &InputSettings::repeat), "pc|each",
               std::array<Choice<KeyRepeat>, 2>{{{"pc", KeyRepeat::pc}, {"each", KeyRepeat::each}}},
               "pc: only the key pressed last repeats, as on the PC; each: every held key "
               "repeats"),
        number("pads", "deadzone", pads(&PadSettings::deadZone), minDeadZone, maxDeadZone,
               "how far a pad's stick or trigger must go, in percent of its travel, to count "
               "as pressed; it lets go at three quarters of that"),
        emptyMeaning(mayBeEmpty("pads", "pad1", padName(0), "NAME",
                                "the pad of player 1: its name (or a part of it) or its GUID, "
                                "as the game says when the pad is plugged in"),
                     "the first pad plugged in"),
        emptyMeaning(
            mayBeEmpty("pads", "pad2", padName(1), "NAME", "the pad of player 2, the same way"),
            "the next pad plugged in"),
        choice("players", "opponent", player(&P::players, &PlayersSettings::opponent), "LEVEL",
               std::array<Choice<OpponentLevel>, 4>{{{"none", OpponentLevel::none},
                                                     {"easy", OpponentLevel::easy},
                                                     {"normal", OpponentLevel::normal},
                                                     {"hard", OpponentLevel::hard}}},
               "the computer plays a side at LEVEL: easy, normal or hard; none: two people play"),
        choice("players", "opponent-side", player(&P::players, &PlayersSettings::opponentSide),
               "1|2|both",
               std::array<Choice<OpponentSide>, 3>{{{"2", OpponentSide::player2},
                                                    {"1", OpponentSide::player1},
                                                    {"both", OpponentSide::both}}},
               "the side the computer plays: 1 (E S D F, Tab), 2 (the keypad), or both, "
               "for a match to watch"),
        emptyMeaning(
            mayBeEmpty("files", "arenas", player(&P::files, &FileSettings::arenaDirectory), "DIR",
                       "keep the arena files in DIR (made, with the sample arenas, when missing) "
                       "instead of the current directory"),
            "the current directory"),
        toggle("", "desktop", player(&P::files, &FileSettings::desktop),
               "started from the desktop menu: keep the arena files in "
               "$XDG_DATA_HOME/velkards/arenas"),
        mayBeEmpty("session", "record", player(&P::session, &SessionSettings::record), "FILE",
                   "write the keys of the session to FILE as it is played (replacing what "
                   "is there), to replay it later; empty: none"),
        emptyMeaning(directory("", "data", player(&P::files, &FileSettings::dataDirectory),
                               "where the game's own data files are, after the current directory"),
                     "beside the program, else the install's share/velkards"),
        toggle("", "no-idle", probe(&ProbeSettings::noIdle),
               "for measurements: poll instead of sleeping while the game waits"),
        text("", "latency-log", probe(&ProbeSettings::latencyLog), "FILE",
             "for measurements: write the milliseconds from each key to its frame"),
        text("", "replay", player(&P::session, &SessionSettings::replay), "FILE",
             "play a recorded session back in the window; Esc stops it"),
        text("", "host", player(&P::network, &NetworkSettings::host), "[ADDRESS:]PORT",
             "wait for a guest on another machine to play with (UDP port; 0: any free one)"),
        text("", "join", player(&P::network, &NetworkSettings::join), "ADDRESS[:PORT]",
             "join the game of a host on another machine, with --code"),
        text("", "code", player(&P::network, &NetworkSettings::code), "CODE",
             "the session code the host shows, for --join"),
        toggle("", "watch", player(&P::network, &NetworkSettings::watch),
               "with --join: only watch the host's game, sending no key"),
        choice("remote", "equal-delay", player(&P::network, &NetworkSettings::equalDelay),
               "auto|on|off",
               std::array<Choice<EqualDelaySetting>, 3>{{{"auto", EqualDelaySetting::automatic},
                                                         {"on", EqualDelaySetting::on},
                                                         {"off", EqualDelaySetting::off}}},
               "as a host, hold your own keys back as long as the guest's take to come "
               "(auto: when the round trip is over 40 ms)"),
        number("remote", "watchers", player(&P::network, &NetworkSettings::watchers), 0,
               maxRemoteWatchers,
               "as a host, let this many more guests watch beside the one who plays"),
        onOff("remote", "port-mapping", player(&P::network, &NetworkSettings::portMapping),
              "on|off",
              "as a host behind a home router, ask it (UPnP, NAT-PMP) to pass the port on"),
        text("", "tone-log", probe(&ProbeSettings::toneLog), "FILE",
             "for tests: write every tone as it starts, as this machine plays it"),
        text("", "traffic-log", probe(&ProbeSettings::trafficLog), "FILE",
             "for measurements: write the bytes sent to each guest (--host) or received "
             "from the host (--join)"),
    };
    return options;
}

}  // namespace

std::span<const SettingOption> settingOptions() {
    return table();
}

// The file writes opponent_side; opponent-side is taken too.
const SettingOption* findSetting(std::string_view section, std::string_view name) {
    // Both parts are brought to the table's form first: section "Remote" with name "Equal-Delay"
    // becomes "remote" and "equal_delay", which matches the row "equal-delay" once fileKeyName has
    // turned its '-' into '_'. The table's own sections and names must therefore be in lower case.
    const std::string s = lowered(section);
    std::string n = lowered(name);
    std::replace(n.begin(), n.end(), '-', '_');
    for (const SettingOption& option : table()) {
        // The test for an empty section keeps out settings that have no place in the file; without
        // it, a key given with an empty section, such as no_idle, would find its row.
        if (!option.section.empty() && option.section == s && fileKeyName(option) == n)
            return &option;
    }
    // An unknown name gives null, as does one that exists only outside the file, so the caller
    // must test the result before using it.
    return nullptr;
}

std::string fileKeyName(const SettingOption& option) {
    std::string name(option.name);
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

// The section is not part of the variable, so a setting's name has to be unique in the whole
// table, not just within its section; otherwise one variable would set two settings.
std::string variableName(const SettingOption& option) {
    std::string name = "VELKARDS_";
    for (const char c : option.name)
        name += c == '-' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

// Keeps the '-' of the table, where the file key and the variable have '_': port-mapping gives
// --port-mapping.
std::string optionName(const SettingOption& option) {
    return "--" + std::string(option.name);
}

std::string shownDefault(const SettingOption& option) {
    // A fresh Settings supplies the value, so the text follows the field initialisers in the
    // header and does not depend on what has been set so far.
    const std::string value = option.get(Settings{});
    // get writes these settings as 1 or 0, which is turned into words here. The "auto|on|off" of
    // equal-delay does not match and takes the last line, which shows "auto".
    if (option.valueName.empty() || option.valueName == "on|off")
        return value == "1" ? "on" : "off";
    return value.empty() ? std::string(option.emptyMeans) : value;
}

std::string complaintLine(std::string_view program, const SettingsComplaint& complaint) {
    std::string line = std::string(program) + ": " + complaint.where;
    if (complaint.line > 0) line += ":" + std::to_string(complaint.line);
    return line + ": " + complaint.what;
}

Result<void> applySetting(Settings& settings, const SettingOption& option, std::string_view value) {
    // The order matters: the setter runs only in the last branch, after the length and NUL tests
    // have passed, so a value they refuse never touches the settings.
    Result<void> set =
        value.size() > maxValueLength
            ? Failure{"is longer than " + std::to_string(maxValueLength) + " characters"}
        : value.find('\0') != std::string_view::npos ? Failure{"holds a NUL byte"}
                                                     : option.set(settings, value);
    if (set) return set;
    // Read after the failure, this is what the setting already had, perhaps from an earlier source
    // and not the built-in default: with scale at 3, a value of 99 ends in "; using 3".
    const std::string kept = option.get(settings);
    // Only a value over the limit is cut, to its first 40 characters and "...", so that the
    // message stays readable; any other is quoted whole.
    const std::string shown = value.size() > maxValueLength
                                  ? std::string(value.substr(0, 40)) + "..."
                                  : std::string(value);
    // An empty `kept` would leave "using" with nothing after it, so the wording changes for
    // settings that are still empty.
    return Failure{"\"" + shown + "\" " + set.error() +
                   (kept.empty() ? "; the default is used" : "; using " + kept)};
}

void applyEnvironment(Settings& settings, const EnvironmentLookUp& lookUp, SettingsReport& report) {
    for (const SettingOption& option : table()) {
        const std::string variable = variableName(option);
        const char* value = lookUp(variable.c_str());
        // The null test has to come first, as the second reads through the pointer. Skipping
        // leaves the value from before, so an empty VELKARDS_RECORD does not clear a record file
        // set earlier.
        if (value == nullptr || *value == '\0') continue;
        if (const Result<void> applied = applySetting(settings, option, value); !applied) {
            // One bad variable is reported under its own name and the loop goes on, so the rest
            // still take effect.
            report.say(variable, applied.error());
        }
    }
}

// Starts from the built-in defaults and adds to `report` without clearing it, so complaints
// already there are kept. Passing another look-up lets a caller supply variables without touching
// the process environment.
Settings settingsFromEnvironment(SettingsReport& report, const EnvironmentLookUp& lookUp) {
    Settings settings;
    applyEnvironment(settings, lookUp, report);
    return settings;
}

Settings settingsFromEnvironment(SettingsReport& report) {
    // std::getenv is called through a lambda because the standard does not promise that the
    // address of a library function may be taken.
    return settingsFromEnvironment(report, [](const char* name) { return std::getenv(name); });
}
