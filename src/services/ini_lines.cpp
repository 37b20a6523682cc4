// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/ini_lines.h"

#include <cctype>
#include <cstdio>
#include <optional>

namespace {

// Takes one INI line apart and writes values that survive the trip back. readIniLine trims the
// line, judges it by its first character, then uses stopOrComment to find where a name or plain
// value ends; a value that opens with a quote goes to unquoted instead. Nothing is remembered
// between lines, so the caller tracks sections. iniValueText calls readIniLine itself to learn
// whether a value needs quotes.
constexpr std::string_view commentStarts = ";#";
constexpr char inlineComment = ';';  // only after a blank

bool blank(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Where the first of `stops` is, or an inline comment starts; the end if neither.
std::size_t stopOrComment(std::string_view s, std::string_view stops) {
    // Starts false, so a ';' at the very front is text: a =;x has the value ;x, while a = ;x has
    // an empty one.
    bool afterBlank = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (stops.find(s[i]) != std::string_view::npos) return i;
        if (afterBlank && s[i] == inlineComment) return i;
        afterBlank = blank(s[i]);
    }
    return s.size();
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The value of `text`, which starts with a quote: what is inside the quotes,
// escapes undone; nothing when the quote is not closed or something other
// than blanks and a comment follows it.
std::optional<std::string> unquoted(std::string_view text) {
    std::string value;
    std::size_t i = 1;
    for (;; ++i) {
        if (i >= text.size()) return std::nullopt;
        const char c = text[i];
        if (c == '"') break;
        if (c != '\\') {
            value += c;
            continue;
        }
        // Takes the character after the backslash along with it, so that \" does not end the
        // value.
        if (++i >= text.size()) return std::nullopt;
        const char escaped = text[i];
        if (escaped == '"' || escaped == '\\') {
            value += escaped;
        } else if (escaped == 'x' && i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 &&
                   hexDigit(text[i + 2]) >= 0) {
            // \x41 gives 4 * 16 + 1 = 65, the letter A. i then moves to the second digit, and the
            // loop's own step passes it.
            value += static_cast<char>(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]));
            i += 2;
        } else {
            // An unknown escape such as \n spoils the whole value instead of being kept as text.
            return std::nullopt;
        }
    }
    const std::string_view after = trimmed(text.substr(i + 1));
    if (!after.empty() && after.front() != inlineComment) return std::nullopt;
    return value;
}

}  // namespace

IniLine readIniLine(std::string_view raw) {
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    const std::string_view line = trimmed(raw);
    IniLine read;
    // A '#' counts only here, at the front of a line: a = 1 # x keeps "1 # x" as its value.
    if (line.empty() || commentStarts.find(line.front()) != std::string_view::npos) return read;

    if (line.front() == '[') {
        const std::string_view rest = line.substr(1);
        // A comment can cut the header short: [a ;b] stops at the ';' and is an unclosed section
        // named a.
        const std::size_t end = stopOrComment(rest, "]");
        if (end < rest.size() && rest[end] == ']') {
            read.kind = IniLine::Kind::section;
            read.name = rest.substr(0, end);  // what follows the ] is ignored, as inih does
        } else {
            read.kind = IniLine::Kind::unclosedSection;
            read.name = trimmed(rest.substr(0, end));
        }
        return read;
    }

    // The first of the two signs wins, so a:b=c is the name a with the value b=c.
    const std::size_t end = stopOrComment(line, "=:");
    if (end == line.size() || (line[end] != '=' && line[end] != ':')) {
        read.kind = IniLine::Kind::noValue;
        return read;
    }
    read.name = trimmed(line.substr(0, end));
    // A comment may start right after the '=' (at the blank after it).
    const std::string_view afterStop = line.substr(end + 1);
    // Looked at before any comment is cut off, because a " ;" inside the quotes belongs to the
    // value.
    if (const std::string_view value = trimmed(afterStop); value.starts_with('"')) {
        const std::optional<std::string> inside = unquoted(value);
        read.kind = inside ? IniLine::Kind::entry : IniLine::Kind::badQuotes;
        read.value = inside.value_or("");
        return read;
    }
    read.kind = IniLine::Kind::entry;
    read.value = trimmed(afterStop.substr(0, stopOrComment(afterStop, "")));
    return read;
}

std::string iniValueText(std::string_view value) {
    // Plain only if reading it back gives the same text: "a ;b" would come back as "a". Line
    // breaks need their own test, since readIniLine does not split lines but the reader of a whole
    // file does.
    const bool plain = value.find_first_of("\n\r") == std::string_view::npos &&
                       readIniLine("x = " + std::string(value)).value == value;
    if (plain) return std::string(value);
    std::string text = "\"";
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            text += '\\';
            text += c;
        } else if (byte < 0x20 || byte == 0x7F) {
            // Backslash, x, two digits and the closing zero.
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            text += escaped;
        } else {
            text += c;
        }
    }
    return text + "\"";
}
