// SPDX-License-Identifier: GPL-3.0-or-later
// What the page says about its settings: the settings box's complaints in the
// order of its lines, then the address's as they came, each value shown once
// and cut to a length a page can show.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct SettingsMessage {
    int line = 0;  // in the settings box; 0 for the address
    std::string text;
};

// `text` with every double-quoted value longer than `longest` characters cut
// to its start and "…".
std::string shortenedValues(std::string_view text, std::size_t longest = 40);

// The address's complaint about `name`=`value`: `problem` as the settings
// reader gives it, without the value it quotes again.
std::string addressComplaint(std::string_view name, std::string_view value,
                             std::string_view problem);

// The messages one a line: the settings box's by line, then the address's.
std::string pageMessageText(std::vector<SettingsMessage> messages);
