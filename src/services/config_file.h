// SPDX-License-Identifier: GPL-3.0-or-later
// The config file on disk: where it is, reading it, and writing one with every
// setting in it (--write-config). Its text is read by config_text.h.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>

#include "pc/result.h"
#include "services/settings.h"

// A config file is small; more than this is not read.
inline constexpr std::size_t maxConfigBytes = 1 << 20;

// $XDG_CONFIG_HOME/velkards/velkards.conf, else ~/.config/velkards/velkards.conf;
// nothing when neither variable says where.
std::optional<std::filesystem::path> defaultConfigPath(const EnvironmentLookUp& lookUp);

// Reads and applies the file at `path`; its faults go to `report`, named by
// the path and line. A file that is not there is a failure only when
// `mustExist` (the player named it); a file that cannot be read fails with the
// reason, and nothing of it is used.
Result<void> applyConfigFile(Settings& settings, const std::filesystem::path& path, bool mustExist,
                             SettingsReport& report);

// The same, for a program's start: a file that cannot be read is one more
// complaint ("...; the defaults are used"), and the game starts without it.
void useConfigFile(Settings& settings, const std::filesystem::path& path, bool mustExist,
                   SettingsReport& report);

// Writes configText(settings) to `path` (its folder made if needed), replacing
// any file there only once the new one is complete.
Result<void> writeConfigFile(const Settings& settings, const std::filesystem::path& path);
