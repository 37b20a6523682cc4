// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/config_file.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view keysSection = "keys";

std::string errorText(int error) {
    return std::error_code(error, std::generic_category()).message();
}

}  // namespace

std::optional<fs::path> defaultConfigPath(const EnvironmentLookUp& lookUp) {
    // Only an absolute XDG_CONFIG_HOME counts: a relative one is to be ignored.
    if (const char* xdg = lookUp("XDG_CONFIG_HOME"); xdg != nullptr && *xdg == '/') {
        return fs::path(xdg) / "velkards" / "velkards.conf";
    }
    if (const char* home = lookUp("HOME"); home != nullptr && *home != '\0') {
        return fs::path(home) / ".config" / "velkards" / "velkards.conf";
    }
    return std::nullopt;
}

bool applyConfigFile(Settings& settings, const fs::path& path, bool mustExist,
                     const SettingsReport& report) {
    const std::string name = path.string();
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (!fs::exists(status)) {
        if (!mustExist) return true;
        report.say(name, "cannot read it: no such file; the defaults are used");
        return false;
    }
    if (fs::is_directory(status)) {
        report.say(name, "is a folder, not a settings file; the defaults are used");
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        report.say(name, "cannot read it: " + errorText(errno) + "; the defaults are used");
        return false;
    }
    std::string text(maxConfigBytes, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (in.bad()) {
        report.say(name, "cannot read it: " + errorText(errno) + "; the defaults are used");
        return false;
    }
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() == maxConfigBytes && in.peek() != std::char_traits<char>::eof()) {
        // Cut at a line's end, so that no setting is read half.
        text.resize(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
        report.say(name, "is longer than " + std::to_string(maxConfigBytes / 1024) +
                             " KiB; only the lines before that are read");
    }
    applyConfigText(settings, text, name, report);
    return true;
}

std::string configText(const Settings& settings) {
    std::ostringstream out;
    out << "; Velkards settings, read at start-up. Each setting is NAME = VALUE; ';' starts a\n"
           "; comment. VELKARDS_* variables and the command line override this file.\n";
    std::vector<std::string_view> sections;
    for (const SettingOption& option : settingOptions()) {
        if (!option.section.empty() &&
            std::ranges::find(sections, option.section) == sections.end())
            sections.push_back(option.section);
    }
    const Settings defaults;
    for (const std::string_view section : sections) {
        out << "\n[" << section << "]\n";
        for (const SettingOption& option : settingOptions()) {
            if (option.section != section) continue;
            const std::string standard = option.get(defaults);
            out << "; " << option.help << " (default " << (standard.empty() ? "none" : standard)
                << ")\n"
                << fileKeyName(option) << " = " << option.get(settings) << '\n';
        }
    }
    out << "\n[" << keysSection << "]\n"
        << "; INPUT = PCKEY: the input on the left plays the emulated PC's key on the right.\n"
           "; Inputs are key names as in velkards-script (a letter is the key with that label,\n"
           "; any other key the one at that place on a US keyboard) or padN.CONTROL for pads\n"
           "; 1 and 2, CONTROL one of up down left right a b x y start back guide\n"
           "; leftshoulder rightshoulder. PCKEY is a key name, or NONE for nothing.\n"
           "; SEMICOLON EQUALS LBRACKET RBRACKET name the keys ; = [ ]. A key not named\n"
           "; here is itself.\n";
    const InputMap defaultKeys;
    for (const HostInput& input : InputMap::allInputs()) {
        const PcKey key = settings.keys.map(input);
        if (input.kind == HostInput::Kind::key && key == defaultKeys.map(input)) continue;
        out << hostInputName(input) << " = " << pcKeyName(key) << '\n';
    }
    return out.str();
}

std::optional<std::string> writeConfigFile(const Settings& settings, const fs::path& path) {
    std::error_code error;
    if (path.has_parent_path()) {
        fs::create_directories(path.parent_path(), error);
        if (error) return "cannot make " + path.parent_path().string() + ": " + error.message();
    }
    fs::path partial = path;
    partial += ".new-" + std::to_string(::getpid());
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        if (!out) return "cannot write " + partial.string() + ": " + errorText(errno);
        out << configText(settings);
        out.close();
        if (!out) {
            const std::string why = errorText(errno);
            fs::remove(partial, error);
            return "cannot write " + partial.string() + ": " + why;
        }
    }
    fs::rename(partial, path, error);
    if (error) {
        const std::string why = error.message();
        fs::remove(partial, error);
        return "cannot write " + path.string() + ": " + why;
    }
    return std::nullopt;
}
