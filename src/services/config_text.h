// SPDX-License-Identifier: GPL-3.0-or-later
// The config file's text, wherever it comes from (a file on disk, the page's
// settings box): INI sections named like the settings, [keys] for the input
// map.
//
//     [display]
//     scale = 3
//     [keys]
//     W = E        ; the key labelled W is the PC's E
//     pad1.up = E
#pragma once

#include <string>
#include <string_view>

#include "services/settings.h"

// Applies the settings in `text`, which is called `name` in complaints; every
// fault is reported with its line and skipped, everything valid is used.
void applyConfigText(Settings& settings, std::string_view text, std::string_view name,
                     SettingsReport& report);

// A config file's text with every setting of `settings` present, each with its
// comment.
std::string configText(const Settings& settings);
