// SPDX-License-Identifier: GPL-3.0-or-later
// File names as DOS knew them: 8.3, one letter case, `?` and `*` wildcards.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// Equal without regard to the case of ASCII letters.
bool equalsCaseless(std::string_view a, std::string_view b);

// DOS wildcards, without regard to case: `?` is any one character, `*` any run.
bool wildcardMatch(std::string_view pattern, std::string_view name);

// A name DOS could hold: 1-8 characters, optionally a dot and 1-3 more, none of
// them one DOS forbids; in upper case.
struct DosName {
    std::string base;
    std::string extension;
};
std::optional<DosName> dosName(std::string_view name);
