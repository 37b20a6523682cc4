// SPDX-License-Identifier: GPL-3.0-or-later
// The nine help pages: 16 lines of 36 characters each, shown on text rows 9-24
// from column 3. The lines are code-page-437 bytes, blanks included.
#pragma once

#include <array>
#include <string_view>

inline constexpr int helpLineLength = 36;

struct HelpPage {
    std::array<std::string_view, 16> lines;
};

extern const std::array<HelpPage, 9> helpText;
