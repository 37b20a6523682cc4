// SPDX-License-Identifier: GPL-3.0-or-later
// The config file's lines, each read on its own: INI as the inih library reads
// it (a [section], NAME = VALUE or NAME : VALUE, ';' or '#' starting a comment
// line, ';' after a blank starting a comment at an entry's end), with three
// things more, which is why the game has a reader of its own: a line may be
// as long as it likes (Debian's inih cuts a line at 199 characters, shorter
// than a path may be), every faulty line is told, not only the first, and a
// value may be written in double quotes, for what a plain value cannot hold
// (blanks at its ends, " ;", a line break).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct IniLine {
    enum class Kind : std::uint8_t {
        nothing,          // blank, or a comment
        section,          // [NAME]
        entry,            // NAME = VALUE
        unclosedSection,  // [NAME without its ] (name: what is there, trimmed)
        noValue,          // neither an entry nor a section
        badQuotes,        // NAME = "VALUE with no closing quote, or more after it
    };
    Kind kind = Kind::nothing;
    std::string name;   // section: its name; entry: the name, blanks around it trimmed
    std::string value;  // entry: blanks around it trimmed, the comment at its end left out
};

// One line, without its line break (a '\r' before it is taken off too).
IniLine readIniLine(std::string_view raw);

// `value` as an entry writes it after "NAME = ", so that readIniLine reads it
// back as it is: plain where it can be, else in double quotes, with \" for a
// quote, \\ for a backslash and \xHH for a control character.
std::string iniValueText(std::string_view value);
