// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/config_text.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string>
#include <vector>

// The browser's build has no inih library; it reads the same lines the same way.
#if defined(VELKARDS_NO_INIH)
#include "services/ini_lines.h"
constexpr auto parseIni = readIniLines;
#else
#include <ini.h>
constexpr auto parseIni = ini_parse_stream;
#endif

namespace {

constexpr std::string_view keysSection = "keys";
// A file of junk would otherwise bury the terminal.
constexpr int maxComplaints = 20;

std::string lowered(std::string_view text) {
    std::string s(text);
    std::ranges::transform(s, s.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

bool sectionKnown(std::string_view section) {
    return section == keysSection || std::ranges::any_of(settingOptions(), [&](const auto& o) {
               return o.section == section;
           });
}

// One pass over a file's text: inih takes it a line at a time from `nextLine`,
// so the line of each entry is known, and calls `entry` for every NAME = VALUE.
class Reading {
public:
    Reading(Settings& settings, std::string_view text, std::string_view name,
            SettingsReport& report)
        : settings_(settings), rest_(text), name_(name), report_(report) {}

    void run() {
        const int firstFault = parseIni(&Reading::nextLine, this, &Reading::onEntry, this);
        if (firstFault > 0) {
            complain(firstFault, "neither NAME = VALUE nor a [section]; the line is ignored");
        }
    }

private:
    static char* nextLine(char* buffer, int size, void* self) {
        return static_cast<Reading*>(self)->feed(buffer, size);
    }
    static int onEntry(void* self, const char* section, const char* name, const char* value) {
        static_cast<Reading*>(self)->entry(section, name, value);
        return 1;  // faults are reported here, not counted by inih
    }

    char* feed(char* buffer, int size) {
        if (rest_.empty() || size < 3) return nullptr;
        ++line_;
        const auto end = rest_.find('\n');
        std::string_view line = rest_.substr(0, end);
        rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Entries may be indented; inih would take an indented line as more of
        // the value before it.
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        const auto room = static_cast<std::size_t>(size - 2);  // the line, '\n', '\0'
        if (line.size() > room) {
            complain(line_,
                     "longer than " + std::to_string(room) + " characters; the line is ignored");
            line = {};
        }
        std::ranges::copy(line, buffer);
        buffer[line.size()] = '\n';
        buffer[line.size() + 1] = '\0';
        return buffer;
    }

    void entry(std::string_view sectionText, std::string_view name, std::string_view value) {
        const std::string section = lowered(sectionText);
        if (section.empty()) {
            complain(line_, std::string(name) + " is outside any [section]; it is ignored");
            return;
        }
        if (section == keysSection) {
            keyEntry(name, value);
            return;
        }
        const SettingOption* option = findSetting(section, name);
        if (option == nullptr) {
            if (!sectionKnown(section)) {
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
        const std::string inputName = hostInputName(*input);
        if (const auto [first, fresh] = mapped_.try_emplace(inputName, line_); !fresh) {
            complain(line_, "[keys] " + inputName + " is mapped again (first on line " +
                                std::to_string(first->second) + "); the last one is used");
            first->second = line_;
        }
        settings_.player.input.keys.set(*input, *key);
    }

    void complain(int line, const std::string& what) {
        if (complaints_ == maxComplaints) return;
        if (++complaints_ == maxComplaints) {
            report_.say(name_, "more faults; they are not shown");
            return;
        }
        report_.say(name_, line, what);
    }

    Settings& settings_;
    std::string_view rest_;
    std::string_view name_;
    SettingsReport& report_;
    int line_ = 0;  // of the line inih has now
    int complaints_ = 0;
    std::set<std::string> unknownSections_;
    std::map<std::string, int> seen_;    // settings set in this file, and where
    std::map<std::string, int> mapped_;  // inputs mapped in this file, and where
};

}  // namespace

void applyConfigText(Settings& settings, std::string_view text, std::string_view name,
                     SettingsReport& report) {
    Reading(settings, text, name, report).run();
}

std::string configText(const Settings& settings) {
    std::string out =
        "; Velkards settings, read at start-up. Each setting is NAME = VALUE; ';' starts a\n"
        "; comment. VELKARDS_* variables and the command line override this file.\n";
    std::vector<std::string_view> sections;
    for (const SettingOption& option : settingOptions()) {
        if (!option.section.empty() &&
            std::ranges::find(sections, option.section) == sections.end())
            sections.push_back(option.section);
    }
    const Settings defaults;
    for (const std::string_view section : sections) {
        out += "\n[" + std::string(section) + "]\n";
        for (const SettingOption& option : settingOptions()) {
            if (option.section != section) continue;
            const std::string standard = option.get(defaults);
            out += "; " + std::string(option.help) + " (default " +
                   (standard.empty() ? "none" : standard) + ")\n" + fileKeyName(option) +
                   " = " + option.get(settings) + '\n';
        }
    }
    out += "\n[" + std::string(keysSection) + "]\n" +
           "; INPUT = PCKEY: the input on the left plays the emulated PC's key on the right.\n"
           "; Inputs are key names as in velkards-script (a letter is the key with that label,\n"
           "; any other key the one at that place on a US keyboard) or padN.CONTROL for pads\n"
           "; 1 and 2, CONTROL one of up down left right a b x y start back guide\n"
           "; leftshoulder rightshoulder. PCKEY is a key name, or NONE for nothing.\n"
           "; SEMICOLON EQUALS LBRACKET RBRACKET name the keys ; = [ ]. A key not named\n"
           "; here is itself.\n";
    const InputMap& keys = settings.player.input.keys;
    const InputMap defaultKeys;
    for (const HostInput& input : InputMap::allInputs()) {
        const PcKey key = keys.map(input);
        if (input.kind == HostInput::Kind::key && key == defaultKeys.map(input)) continue;
        out += hostInputName(input) + " = " + pcKeyName(key) + '\n';
    }
    return out;
}
