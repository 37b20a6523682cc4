// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/command_line.h"

#include <CLI/CLI.hpp>
#include <cstdlib>
#include <iostream>
#include <map>
#include <sstream>
#include <utility>
#include <vector>

#include "services/config_file.h"
#include "services/config_text.h"
#include "services/key_reference.h"

#ifndef VELKARDS_VERSION
// Used when the build defines no version; it has to be a string literal, as versionText joins it
// to another literal.
#define VELKARDS_VERSION "unknown"
#endif

namespace {

namespace fs = std::filesystem;

// What one option was given as, every time it was given ("" for a value left
// out); the last one counts.
using Given = std::vector<std::string>;

std::string withDefault(const SettingOption& option) {
    return option.help + " (default " + shownDefault(option) + ")";
}

// Words into lines of at most `width` characters.
std::string wrapped(std::string_view text, std::size_t width) {
    // lineLength counts the characters since the last break, so a word fits when the line, one
    // space and the word come to at most `width`. With width 10, "aaaa bbbb cc" gives 4, then 4 +
    // 1 + 4 = 9, which fits; 9 + 1 + 2 = 12 does not, so "cc" starts a new line. A word longer
    // than `width` is not split.
    std::string out;
    std::size_t lineLength = 0;
    while (!text.empty()) {
        const auto end = text.find(' ');
        const std::string_view word = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (lineLength > 0 && lineLength + 1 + word.size() > width) {
            out += '\n';
            lineLength = 0;
        } else if (lineLength > 0) {
            out += ' ';
            ++lineLength;
        }
        out += word;
        lineLength += word.size();
    }
    return out;
}

// Built before the command line is parsed, so the path shown is the default one even when --config
// names another. The key lines keep their own breaks; just the paragraph on sources is wrapped.
std::string footer(std::string_view program, const std::optional<fs::path>& configPath) {
    std::string variables;
    for (const SettingOption& option : settingOptions())
        variables += (variables.empty() ? "" : ", ") + variableName(option);
    const std::string file =
        configPath ? configPath->string() : "none, as neither HOME nor XDG_CONFIG_HOME is set";
    std::string keys;
    for (const std::string& line : keysHelp())
        keys += line + '\n';
    return "\n" + keys + "\n" +
           wrapped(
               "Each source overrides the one before: the built-in defaults, the "
               "config file (" +
                   file + ", or --config FILE), the variables " + variables +
                   " (each as its option), then this command line. " + std::string(program) +
                   " --write-config writes a config file with every setting in it.",
               78);
}

// Words the parser did not take: each unknown option with the words after it
// that are not options, and stray words.
void reportExtras(const std::vector<std::string>& extras, SettingsReport& report) {
    // `i` moves past an option and the words taken with it, so --zoom 3 --wide is reported as
    // "--zoom 3" and "--wide". Two stray words in a row make two complaints.
    for (std::size_t i = 0; i < extras.size();) {
        std::string words = extras[i];
        const bool option = words.starts_with("-");
        ++i;
        while (option && i < extras.size() && !extras[i].starts_with("-")) {
            words += " " + extras[i++];
        }
        report.say(words, option ? "no such option (see --help); it is ignored"
                                 : "unexpected word; it is ignored");
    }
}

}  // namespace

std::string versionText(std::string_view program) {
    return std::string(program) + " " VELKARDS_VERSION;
}

namespace {

// Help, the version and --write-config's text go to `out`; complaints to `report`.
StartUp readSettings(std::string_view program, int argc, const char* const* argv,
                     const EnvironmentLookUp& lookUp, std::ostream& out, SettingsReport& report) {
    std::ostringstream cliErrors;  // CLI11 writes nothing there for help and the version
    const std::optional<fs::path> defaultPath = defaultConfigPath(lookUp);

    CLI::App app{"Velkards: two fighters, spinning blades, one keyboard.", std::string(program)};
    // Unknown words are kept for app.remaining() instead of making parse() throw, so one misspelt
    // option does not cost the player the others.
    app.allow_extras();
    app.set_help_flag("-h,--help", "show this help and end");
    app.set_version_flag("--version", versionText(program), "show the version and end");
    app.footer(footer(program, defaultPath));

    // CLI11 keeps a reference to each value and fills it during parse(). A map's elements stay in
    // place as more are added, so those references hold; the key is the option's address, by which
    // the later loop finds the value again.
    std::map<const SettingOption*, Given> given;
    for (const SettingOption& option : settingOptions()) {
        Given& value = given[&option];
        if (option.valueName.empty()) {
            app.add_flag(optionName(option), value, withDefault(option));
        } else {
            // The value may be left out, and at most one word is taken for it, so a further word
            // goes to the extras. TakeAll keeps repeats instead of making them an error; back()
            // then picks the last.
            app.add_option(optionName(option), value, withDefault(option))
                ->expected(0, 1)
                ->type_name(std::string(option.valueName))
                ->allow_extra_args(false)
                ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
        }
    }
    Given config;
    app.add_option("--config", config,
                   "read this config file instead of " +
                       (defaultPath ? defaultPath->string() : std::string("the default one")))
        ->expected(0, 1)
        ->type_name("FILE")
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    Given writeConfig;
    app.add_option("--write-config", writeConfig,
                   "write every setting, with what it does, to FILE (default the config file "
                   "read; - for the terminal) and end")
        ->expected(0, 1)
        ->type_name("[FILE]")
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);

    StartUp start;
    try {
        app.parse(argc, argv);
        reportExtras(app.remaining(), report);
    } catch (const CLI::CallForHelp& help) {
        // Help and version are ParseErrors too in CLI11, so their handlers come before the general
        // one. No config file has been read by then, so its faults are not reported.
        start.exitStatus = app.exit(help, out, cliErrors);
        return start;
    } catch (const CLI::CallForVersion& version) {
        start.exitStatus = app.exit(version, out, cliErrors);
        return start;
    } catch (const CLI::ParseError& e) {
        // parse() may have filled some values before it threw. Clearing them all, --config and
        // --write-config included, makes the run go on as if started with no arguments.
        report.say("command line", std::string(e.what()) + "; the whole command line is ignored");
        for (auto& [option, value] : given)
            value.clear();
        config.clear();
        writeConfig.clear();
    }

    Settings& settings = start.settings;
    std::optional<fs::path> configPath = defaultPath;
    bool named = false;
    if (!config.empty()) {
        if (config.back().empty()) {
            report.say("--config", "needs a FILE; the default config file is read");
        } else {
            configPath = config.back();
            named = true;
        }
    }
    // From here the order is the precedence: each source writes over the same `settings`, the
    // command line last. A file named with --config must exist; the default one may be missing.
    if (configPath) useConfigFile(settings, *configPath, named, report);
    applyEnvironment(settings, lookUp, report);
    for (const SettingOption& option : settingOptions()) {
        const Given& value = given[&option];
        if (value.empty()) continue;
        const std::string name = optionName(option);
        // The last value counts even when it is empty: a good value followed by the bare option
        // leaves the setting as the earlier sources made it.
        if (value.back().empty()) {
            report.say(name,
                       "needs a value (" + std::string(option.valueName) + "); it is ignored");
        } else if (const Result<void> applied = applySetting(settings, option, value.back());
                   !applied) {
            report.say(name, applied.error());
        }
    }

    // Comes after the sources are applied, so the text written combines the file, the variables
    // and the command line.
    if (!writeConfig.empty()) {
        if (writeConfig.back() == "-") {
            out << configText(settings);
            start.exitStatus = 0;
            return start;
        }
        // With FILE left out, the target is the path chosen for reading, which --config may have
        // changed; there may be no path at all.
        const std::optional<fs::path> target =
            writeConfig.back().empty() ? configPath : fs::path(writeConfig.back());
        if (!target) {
            report.say("--write-config", "needs a FILE: neither HOME nor XDG_CONFIG_HOME is set");
            start.exitStatus = 1;
            return start;
        }
        if (const Result<void> written = writeConfigFile(settings, *target); !written) {
            report.say("--write-config", written.error());
            start.exitStatus = 1;
            return start;
        }
        out << program << ": settings written to " << target->string() << '\n';
        start.exitStatus = 0;
    }
    return start;
}

}  // namespace

StartUp readStartUp(std::string_view program, int argc, const char* const* argv,
                    const EnvironmentLookUp& lookUp, std::ostream& out) {
    // Kept out here because readSettings returns from several places; the complaints are moved
    // into the result once, whichever way it ended.
    SettingsReport report;
    StartUp start = readSettings(program, argc, argv, lookUp, out, report);
    start.complaints = std::move(report.complaints);
    return start;
}

void printComplaints(std::ostream& err, std::string_view program,
                     const std::vector<SettingsComplaint>& complaints) {
    for (const SettingsComplaint& complaint : complaints)
        err << complaintLine(program, complaint) << '\n';
}

Settings environmentSettings(std::string_view program, std::ostream& err) {
    SettingsReport report;
    Settings settings = settingsFromEnvironment(report);
    printComplaints(err, program, report.complaints);
    return settings;
}

StartUp startUpSettings(std::string_view program, int argc, const char* const* argv,
                        const EnvironmentLookUp& lookUp, std::ostream& out, std::ostream& err) {
    // Complaints are printed even when exitStatus is set, so a failed --write-config still gives
    // its reason.
    StartUp start = readStartUp(program, argc, argv, lookUp, out);
    printComplaints(err, program, start.complaints);
    return start;
}

StartUp startUpSettings(std::string_view program, int argc, const char* const* argv) {
    return startUpSettings(
        program, argc, argv, [](const char* name) { return std::getenv(name); }, std::cout,
        std::cerr);
}
