// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a config file's text: its lines through inih, each entry into the
// settings or the key map, every fault named with its line.
#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string>

#include "services/config_file.h"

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
            const SettingsReport& report)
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
        if (const auto complaint = applySetting(settings_, *option, value)) {
            complain(line_, what + ": " + *complaint);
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
        settings_.keys.set(*input, *key);
    }

    std::string place(int line) const { return std::string(name_) + ":" + std::to_string(line); }

    void complain(int line, const std::string& what) {
        if (complaints_ == maxComplaints) return;
        if (++complaints_ == maxComplaints) {
            report_.say(name_, "more faults; they are not shown");
            return;
        }
        report_.say(place(line), what);
    }

    Settings& settings_;
    std::string_view rest_;
    std::string_view name_;
    const SettingsReport& report_;
    int line_ = 0;  // of the line inih has now
    int complaints_ = 0;
    std::set<std::string> unknownSections_;
    std::map<std::string, int> seen_;    // settings set in this file, and where
    std::map<std::string, int> mapped_;  // inputs mapped in this file, and where
};

}  // namespace

void applyConfigText(Settings& settings, std::string_view text, std::string_view name,
                     const SettingsReport& report) {
    Reading(settings, text, name, report).run();
}
