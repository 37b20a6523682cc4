// SPDX-License-Identifier: GPL-3.0-or-later
// The config file: INI sections named like the settings, [keys] for the input
// map.
//
//     [display]
//     scale = 3
//     [keys]
//     W = E        ; the key labelled W is the PC's E
//     pad1.up = E
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "services/settings.h"

// A config file is small; more than this is not read.
inline constexpr std::size_t maxConfigBytes = 1 << 20;

// $XDG_CONFIG_HOME/velkards/velkards.conf, else ~/.config/velkards/velkards.conf;
// nothing when neither variable says where.
std::optional<std::filesystem::path> defaultConfigPath(const EnvironmentLookUp& lookUp);

// Applies the settings in `text`; every fault is reported as "NAME:LINE: ..."
// and skipped, everything valid is used.
void applyConfigText(Settings& settings, std::string_view text, std::string_view name,
                     const SettingsReport& report);

// Reads and applies the file at `path`. A file that is not there is reported
// only when `mustExist` (the player named it); false when it could not be read.
bool applyConfigFile(Settings& settings, const std::filesystem::path& path, bool mustExist,
                     const SettingsReport& report);

// A config file with every setting of `settings` present, each with its comment.
std::string configText(const Settings& settings);

// Writes configText(settings) to `path` (its folder made if needed), replacing
// any file there only once the new one is complete. The error on failure.
std::optional<std::string> writeConfigFile(const Settings& settings,
                                           const std::filesystem::path& path);
