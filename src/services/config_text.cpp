// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/config_text.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "services/ini_lines.h"
#include "services/key_reference.h"

namespace {

// Carries settings between a Settings object and INI text, in both directions. Reading goes
// through the text once: readIniLine sorts each line, take keeps the current section, and entry
// sends a value either to the option table through applySetting or, under [keys], to the input
// map. A faulty line goes to complain and reading carries on. configText builds its output from
// the same option table and input map, writing values through iniValueText so that readIniLine can
// take them in again.
constexpr std::string_view keysSection = "keys";
constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
// A file of junk would otherwise bury the terminal.
constexpr int maxComplaints = 20;

// The lambda takes unsigned char because std::tolower is undefined for negative values, which
// bytes above 0x7F can be in a plain char.
std::string lowered(std::string_view text) {
    std::string s(text);
    std::ranges::transform(s, s.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Lets entry tell a misspelled setting in a real section from a section that does not exist. A
// section exists when at least one option names it; [keys] has to be tested apart, as its lines
// are inputs.
bool sectionKnown(std::string_view section) {
    return section == keysSection || std::ranges::any_of(settingOptions(), [&](const auto& o) {
               return o.section == section;
           });
}

// One pass over a file's text, a line at a time, so that every fault is told
// in the order of the lines.
class Reading {
public:
    Reading(Settings& settings, std::string_view name, SettingsReport& report)
        : settings_(settings), name_(name), report_(report) {}

    void run(std::string_view text) {
        if (text.starts_with(byteOrderMark)) text.remove_prefix(byteOrderMark.size());
        while (!text.empty()) {
            ++line_;
            const auto end = text.find('\n');
            take(readIniLine(text.substr(0, end)));
            // The last line may lack a line break. npos + 1 wraps to 0, which would remove nothing
            // and loop for ever, so that case takes the whole rest.
            text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        }
    }

private:
    void take(const IniLine& read) {
        using Kind = IniLine::Kind;
        switch (read.kind) {
            case Kind::nothing:
                return;
            case Kind::section:
                // Lowered once here, because the comparisons with keysSection and the option
                // sections are exact.
                section_ = lowered(read.name);
                return;
            case Kind::unclosedSection:
                // Its lines are the section's the player meant, not the one before.
                section_ = lowered(read.name);
                complain(line_, "[" + read.name + " has no closing ]; read as [" + read.name + "]");
                return;
            case Kind::noValue:
                complain(line_, "neither NAME = VALUE nor a [section]; the line is ignored");
                return;
            case Kind::badQuotes:
                complain(line_, read.name +
                                    ": a value in quotes needs its closing quote, and nothing "
                                    "after it but a comment; the line is ignored");
                return;
            case Kind::entry:
                entry(section_, read.name, read.value);
                return;
        }
    }

    void entry(const std::string& section, std::string_view name, std::string_view value) {
        // True before the first header, and also after a bare [], whose name is empty.
        if (section.empty()) {
            complain(line_, std::string(name) + " is outside any [section]; it is ignored");
            return;
        }
        // Must come before findSetting: the names here are inputs such as W or pad1.up, not
        // options.
        if (section == keysSection) {
            keyEntry(name, value);
            return;
        }
        const SettingOption* option = findSetting(section, name);
        if (option == nullptr) {
            if (!sectionKnown(section)) {
                // insert reports true only for a new name, so ten lines under one unknown section
                // give a single complaint.
                if (unknownSections_.insert(section).second) {
                    complain(line_,
                             "no section [" + section + "] is known; its settings are ignored");
                }
            } else {
                complain(line_, "[" + section + "] " + std::string(name) +
                                    ": no such setting; it is ignored");
            }
            return;
        }
        // Built from the option found, not from the name as typed, so that each spelling
        // findSetting accepts for an option leads to the same record in seen_.
        const std::string what = "[" + section + "] " + fileKeyName(*option);
        if (const auto [first, fresh] = seen_.try_emplace(what, line_); !fresh) {
            complain(line_, what + " is set again (first on line " + std::to_string(first->second) +
                                "); the last one is used");
            first->second = line_;
        }
        if (const Result<void> applied = applySetting(settings_, *option, value); !applied) {
            complain(line_, what + ": " + applied.error());
        }
    }

    void keyEntry(std::string_view name, std::string_view value) {
        // The left side is what the player touches, the right side the PC key it becomes: W = E
        // looks up W here and E below.
        const auto input = hostInputByName(name);
        if (!input) {
            complain(line_, "[keys] " + std::string(name) +
                                ": no such key or pad input; the line is ignored");
            return;
        }
        const auto key = pcKeyByName(value);
        if (!key) {
            complain(line_, "[keys] " + std::string(name) + " = " + std::string(value) +
                                ": no such PC key; the line is ignored");
            return;
        }
        // The name in its standard form, so that PAD1.UP and pad1.up count as the same input.
        const std::string inputName = hostInputName(*input);
        if (const auto [first, fresh] = mapped_.try_emplace(inputName, line_); !fresh) {
            complain(line_, "[keys] " + inputName + " is mapped again (first on line " +
                                std::to_string(first->second) + "); the last one is used");
            first->second = line_;
        }
        // Changes this one input; those the text doesn't mention keep the mapping they already
        // had.
        settings_.player.input.keys.set(*input, *key);
    }

    // With a limit of 20, the first 19 faults are told, the 20th is replaced by the closing
    // notice, and later ones are dropped. The count stops at the limit, so the notice appears
    // once.
    void complain(int line, const std::string& what) {
        if (complaints_ == maxComplaints) return;
        if (++complaints_ == maxComplaints) {
            report_.say(name_, "more faults; they are not shown");
            return;
        }
        report_.say(name_, line, what);
    }

    Settings& settings_;
    std::string_view name_;
    SettingsReport& report_;
    int line_ = 0;  // of the line being read
    std::string section_;
    int complaints_ = 0;
    std::set<std::string> unknownSections_;
    std::map<std::string, int> seen_;    // settings set in this file, and where
    std::map<std::string, int> mapped_;  // inputs mapped in this file, and where
};

}  // namespace

// The Reading lasts for this call only, so line numbers, repeats and the complaint limit start
// afresh for each text. The settings are not reset first: a second text applied to them overrides
// just what it names.
void applyConfigText(Settings& settings, std::string_view text, std::string_view name,
                     SettingsReport& report) {
    Reading(settings, name, report).run(text);
}

std::string configText(const Settings& settings) {
    std::string out =
        "; Velkards settings, read at start-up. Each setting is NAME = VALUE; ';' starts a\n"
        "; comment. A value in double quotes is taken as written between them (\\\" for a\n"
        "; quote, \\\\ for a backslash). VELKARDS_* variables and the command line override\n"
        "; this file.\n";
    // Sections in the order the option table first names them. Collecting them first gives each a
    // single header even if its options are not adjacent; options with an empty section are not
    // written.
    std::vector<std::string_view> sections;
    for (const SettingOption& option : settingOptions()) {
        if (!option.section.empty() &&
            std::ranges::find(sections, option.section) == sections.end())
            sections.push_back(option.section);
    }
    for (const std::string_view section : sections) {
        out += "\n[" + std::string(section) + "]\n";
        for (const SettingOption& option : settingOptions()) {
            if (option.section != section) continue;
            out += "; " + option.help + " (default " + shownDefault(option) + ")\n" +
                   fileKeyName(option) + " = " + iniValueText(option.get(settings)) + '\n';
        }
    }

    out += "\n[" + std::string(keysSection) + "]\n";
    for (const std::string& line : keyMapHelp())
        out += "; " + line + '\n';
    const InputMap& keys = settings.player.input.keys;
    const InputMap defaultKeys;
    const auto line = [](const HostInput& input, PcKey key) {
        return hostInputName(input) + " = " + pcKeyName(key);
    };
    out += ";\n; The keys the game uses, each itself unless mapped:\n";
    for (const auto& [key, does] : gameKeys()) {
        const HostInput input = HostInput::keyboard(key);
        // The comment list shows only keys that still stand for themselves; a remapped one appears
        // as a live line from the loop below.
        if (keys.map(input) != key) continue;  // written below, as mapped
        const std::string entry = line(input, key);
        // Pads the entry to 20 columns: E = E has 5 characters and gets 15 blanks. From 20 on it
        // gets one, since the unsigned subtraction would wrap for a longer entry.
        out += "; " + entry + std::string(entry.size() < 20 ? 20 - entry.size() : 1, ' ') + "; " +
               std::string(does) + '\n';
    }
    out += "; RSHIFT = KPENTER      ; Right Shift as player 2's fire\n";
    for (const HostInput& input : InputMap::allInputs()) {
        const PcKey key = keys.map(input);
        // Keyboard keys are written only when they differ from the default, but pad inputs always
        // are, so that the player finds each one there to edit, even those set to NONE.
        if (input.kind == HostInput::Kind::key && key == defaultKeys.map(input)) continue;
        out += line(input, key) + '\n';
    }
    return out;
}
