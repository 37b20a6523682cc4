// SPDX-License-Identifier: GPL-3.0-or-later
// The start of a run: the settings from every source in order (the built-in
// defaults, the config file, the VELKARDS_* variables, the command line), and
// the options that end the program at once (--help, --version, --write-config).
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/settings.h"

struct StartUp {
    Settings settings;
    // Set when the program is to end at once with this status.
    std::optional<int> exitStatus;
    // What could not be used, in the order found; a bad value or unknown name
    // never stops the start: the rest is used.
    std::vector<SettingsComplaint> complaints;
};

// `program` is the name in messages and in --help. Help, the version and a
// config file written to "-" go to `out`.
StartUp readStartUp(std::string_view program, int argc, const char* const* argv,
                    const EnvironmentLookUp& lookUp, std::ostream& out);

// The same, with every complaint written to `err` as the terminal shows it,
// one line each: "velkards: --zoom 3: no such option (see --help); it is ignored".
StartUp startUpSettings(std::string_view program, int argc, const char* const* argv,
                        const EnvironmentLookUp& lookUp, std::ostream& out, std::ostream& err);
// With the process's environment, stdout and stderr.
StartUp startUpSettings(std::string_view program, int argc, const char* const* argv);

// The defaults and the VELKARDS_* variables only, complaints written to `err`:
// for programs with a command line of their own (the benchmarks).
Settings environmentSettings(std::string_view program, std::ostream& err);

// Each complaint on a line of its own, as the terminal shows it.
void printComplaints(std::ostream& err, std::string_view program,
                     const std::vector<SettingsComplaint>& complaints);

// "velkards 1.0.0"
std::string versionText(std::string_view program);
