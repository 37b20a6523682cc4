// SPDX-License-Identifier: GPL-3.0-or-later
// The start of a run: the settings from every source in order (the built-in
// defaults, the config file, the VELKARDS_* variables, the command line), and
// the options that end the program at once (--help, --version, --write-config).
#pragma once

#include <iosfwd>
#include <optional>
#include <string_view>

#include "services/settings.h"

struct StartUp {
    Settings settings;
    // Set when the program is to end at once with this status.
    std::optional<int> exitStatus;
};

// `program` is the name in messages and in --help. Help, the version and a
// config file written to "-" go to `out`; every complaint goes to `err`, and a
// bad value or unknown name never stops the start: the rest is used.
StartUp startUpSettings(std::string_view program, int argc, const char* const* argv,
                        const EnvironmentLookUp& lookUp, std::ostream& out, std::ostream& err);
StartUp startUpSettings(std::string_view program, int argc, const char* const* argv);

// "velkards 1.0.0"
std::string versionText(std::string_view program);
