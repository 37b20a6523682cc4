/*
 * Turns the text of a script into a flat list of commands, or into the first fault with its line
 * number. The parser takes one line at a time, splits it into a command word and the rest, and
 * hands the rest to small helpers that give nullopt for malformed text. The first refusal ends the
 * parse. One `type` line becomes several key commands that share its line number.
 */
#include "platform/virtual/script.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace {

using Kind = ScriptCommand::Kind;

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

bool allDigits(std::string_view s) {
    // The parameter is unsigned because isdigit is undefined for a negative char. Empty text does
    // not count as digits.
    return !s.empty() &&
           std::ranges::all_of(s, [](unsigned char c) { return std::isdigit(c) != 0; });
}

std::optional<std::int64_t> wholeNumber(std::string_view s) {
    // Twelve digits always fit in 64 bits, so from_chars cannot overflow below and its result
    // needs no check. A sign is refused here too, as it is no digit.
    if (!allDigits(s) || s.size() > 12) return std::nullopt;
    std::int64_t n = 0;
    std::from_chars(s.data(), s.data() + s.size(), n);
    return n;
}

// Digits with an optional fraction: "2", "0.5", ".25", "3." - nothing signed,
// no exponent, nothing else.
std::optional<double> seconds(std::string_view s) {
    // Without a point, find gives npos and substr(0, npos) is the whole text: "2" has whole "2"
    // and an empty fraction.
    const auto point = s.find('.');
    const std::string_view whole = s.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view{} : s.substr(point + 1);
    // Either side of the point may be empty, but not both: this refuses "" and ".".
    if (whole.empty() && fraction.empty()) return std::nullopt;
    if ((!whole.empty() && !allDigits(whole)) || (!fraction.empty() && !allDigits(fraction)) ||
        s.size() > 20) {
        return std::nullopt;
    }
    double value = 0;
    std::from_chars(s.data(), s.data() + s.size(), value);
    return value;
}

// HH:MM:SS as seconds since midnight.
std::optional<double> timeOfDay(std::string_view s) {
    // The length is tested first, so that s[2] and s[5] exist.
    if (s.size() != 8 || s[2] != ':' || s[5] != ':') return std::nullopt;
    const auto h = wholeNumber(s.substr(0, 2));
    const auto m = wholeNumber(s.substr(3, 2));
    const auto sec = wholeNumber(s.substr(6, 2));
    if (!h || !m || !sec || *h > 23 || *m > 59 || *sec > 59) return std::nullopt;
    // 01:02:03 gives 3600 + 120 + 3 = 3723.
    return static_cast<double>(*h * 3600 + *m * 60 + *sec);
}

}  // namespace

ParsedScript parseScript(std::string_view text) {
    ParsedScript parsed;
    Script& script = parsed.script;
    bool anyCommand = false;
    int lineNumber = 0;

    // lineNumber is captured by reference, so the error names the line being read when fail is
    // called. The result is a copy of `parsed`, with the commands read so far still in it.
    auto fail = [&](std::string message) {
        parsed.error = ScriptError{lineNumber, std::move(message)};
        return parsed;
    };

    while (!text.empty()) {
        ++lineNumber;
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Every pass takes at least one character off the text, so the loop ends; a last line
        // without a newline takes all that is left.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Trimming `content` would not remove the carriage return, and `type` reads from `line`,
        // where it would count as a character to type.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        const std::string_view content = trimmed(line);
        if (content.empty() || content.front() == '#') continue;

        const auto gap = content.find_first_of(" \t");
        const std::string_view word = content.substr(0, gap);
        const std::string_view rest =
            gap == std::string_view::npos ? std::string_view{} : trimmed(content.substr(gap));

        ScriptCommand command;
        command.line = lineNumber;

        if (word == "time") {
            // `time` sets anyCommand as well, so a second `time` is refused like one that comes
            // too late.
            if (anyCommand) return fail("time must come before every other command");
            const auto t = timeOfDay(rest);
            if (!t) return fail("bad time of day '" + std::string(rest) + "' (HH:MM:SS)");
            script.startTime = *t;
            anyCommand = true;
            continue;
        }
        anyCommand = true;

        if (word == "key" || word == "down" || word == "up") {
            command.kind = word == "key" ? Kind::key : word == "down" ? Kind::down : Kind::up;
            const auto key = keyByName(rest);
            if (!key) return fail("bad key name '" + std::string(rest) + "'");
            command.key = *key;
        } else if (word == "type") {
            // The text is the line after the command word and one blank, kept as
            // written: blanks inside and at the end are typed too.
            std::string_view typed = line.substr(line.find_first_not_of(" \t") + word.size());
            // Only the one separating blank goes: "type", two blanks and "a" types a blank and
            // then an a.
            if (!typed.empty()) typed.remove_prefix(1);
            if (typed.empty()) return fail("type needs a text");
            for (char c : typed) {
                const auto key = keyForCharacter(c);
                if (!key) return fail(std::string("cannot type '") + c + "'");
                command.kind = Kind::key;
                command.key = *key;
                script.commands.push_back(command);
            }
            // The characters are already in the list; going on to the push at the end of the loop
            // would add the last one twice.
            continue;
        } else if (word == "wait") {
            const auto s = seconds(rest);
            if (!s) return fail("bad number of seconds '" + std::string(rest) + "'");
            command.kind = Kind::wait;
            command.seconds = *s;
        } else if (word == "ticks") {
            const auto n = wholeNumber(rest);
            if (!n) return fail("bad number of ticks '" + std::string(rest) + "'");
            command.kind = Kind::ticks;
            command.ticks = *n;
        } else if (word == "text" || word == "arena" || word == "quit") {
            if (!rest.empty()) return fail(std::string(word) + " takes nothing after it");
            command.kind = word == "text" ? Kind::text : word == "arena" ? Kind::arena : Kind::quit;
        } else if (word == "shot") {
            if (rest.empty()) return fail("shot needs a file name");
            command.kind = Kind::shot;
            command.file = rest;
        } else {
            return fail("unknown command '" + std::string(word) + "'");
        }
        script.commands.push_back(command);
    }
    return parsed;
}
