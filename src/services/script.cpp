// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/script.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>

#include "services/printable.h"
#include "services/text_file.h"

namespace {

using Kind = ScriptCommand::Kind;

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// Only narrows the view, so the result points into the caller's characters and must not outlive
// them. A string of nothing but blanks ends up empty. A '\r' is not a blank here, which is why
// parseScript drops it from the line itself.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// An empty view gives false, so a missing number is refused like a malformed one. The unsigned
// char parameter matters: isdigit is undefined for the negative values a plain char can hold.
bool allDigits(std::string_view s) {
    return !s.empty() &&
           std::ranges::all_of(s, [](unsigned char c) { return std::isdigit(c) != 0; });
}

std::optional<std::int64_t> wholeNumber(std::string_view s) {
    // Twelve digits fit easily in 64 bits, so the conversion below cannot overflow and its result
    // needs no check. Leading zeros count towards the twelve.
    if (!allDigits(s) || s.size() > 12) return std::nullopt;
    std::int64_t n = 0;
    std::from_chars(s.data(), s.data() + s.size(), n);
    return n;
}

// "FILE.png 3" -> "FILE.png" and "3": a picture drawn larger, each pixel as a
// square of that many. A last word of digits after a name is always the
// scale, so that a scale out of range is said, not taken into the name.
struct ShotTarget {
    std::string_view file;
    std::string_view scale;  // "" for the picture as it is
};
ShotTarget shotTarget(std::string_view rest) {
    const auto gap = rest.find_last_of(" \t");
    // "my pic.png" stays whole because "pic.png" is not all digits, while "my pic.png 3" splits at
    // the last blank. A lone "3" has no blank before it, so it is a file name.
    if (gap == std::string_view::npos || !allDigits(rest.substr(gap + 1))) return {rest, {}};
    return {trimmed(rest.substr(0, gap)), rest.substr(gap + 1)};
}

// "K alone" -> "K" and true: a held key that repeats on its own.
bool takeAlone(std::string_view& name) {
    const auto gap = name.find_last_of(" \t");
    // The view is changed only when the word is found. A bare "alone" has no blank before it, so
    // it is left as the key name for keyByName to judge.
    if (gap == std::string_view::npos || name.substr(gap + 1) != "alone") return false;
    name = trimmed(name.substr(0, gap));
    return true;
}

}  // namespace

// Nothing signed, no exponent, nothing else.
std::optional<double> parseSeconds(std::string_view s) {
    // Without a point, find gives npos and the whole text becomes `whole`. A second point, as in
    // "1.2.3", lands in `fraction` and fails the digit test.
    const auto point = s.find('.');
    const std::string_view whole = s.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view{} : s.substr(point + 1);
    // Refuses "" and a lone ".". One empty side is fine: both "2." and ".25" are numbers.
    if (whole.empty() && fraction.empty()) return std::nullopt;
    if ((!whole.empty() && !allDigits(whole)) || (!fraction.empty() && !allDigits(fraction)) ||
        s.size() > 20) {
        return std::nullopt;
    }
    // The nearest double to the decimal: all its digits as one whole number
    // divided by a power of ten, both exact, is one correctly rounded division
    // (so "12.000345" reads as 12000345 / 1e6, as a recording reckons it).
    const std::string digits = std::string(whole) + std::string(fraction);
    // Fifteen digits stay below 2^53, the limit up to which a double holds every whole number, so
    // the mantissa converts without rounding. Raising this limit would round twice.
    if (digits.size() <= 15) {
        std::int64_t mantissa = 0;
        for (char c : digits)
            mantissa = mantissa * 10 + (c - '0');
        double scale = 1;
        // One factor of ten for each digit after the point: ".25" gives mantissa 25 and scale 100,
        // and a number without a fraction keeps scale 1.
        for (std::size_t i = 0; i < fraction.size(); ++i)
            scale *= 10;
        return static_cast<double>(mantissa) / scale;
    }
    // Longer digit strings come here. The copy is needed because strtod reads up to a terminating
    // null, which a string_view does not promise.
    return std::strtod(std::string(s).c_str(), nullptr);
}

std::optional<double> parseTimeOfDay(std::string_view s) {
    const std::string_view clock = s.substr(0, 8);
    const std::string_view fraction = s.size() > 8 ? s.substr(8) : std::string_view{};
    // The length is tested first, so the two colon lookups stay in range for short input. The
    // fields are fixed in width: "9:05:00" has seven characters and is refused.
    if (clock.size() != 8 || clock[2] != ':' || clock[5] != ':') return std::nullopt;
    const auto h = wholeNumber(clock.substr(0, 2));
    const auto m = wholeNumber(clock.substr(3, 2));
    const auto sec = wholeNumber(clock.substr(6, 2));
    if (!h || !m || !sec || *h > 23 || *m > 59 || *sec > 59) return std::nullopt;
    // Added up as integers before the conversion: "01:02:03" is 3600 + 120 + 3 = 3723.
    auto seconds = static_cast<double>(*h * 3600 + *m * 60 + *sec);
    if (!fraction.empty()) {
        const std::string_view digits = fraction.substr(1);
        // A trailing point as in "12:00:00." leaves `digits` empty, which allDigits refuses.
        if (fraction[0] != '.' || digits.size() > 6 || !allDigits(digits)) return std::nullopt;
        // The fraction goes in with its point (".5") and has been checked, so there is a value to
        // dereference. Rounding the fraction on its own and then adding it is what timeOfDayValue
        // in the session recorder does too; change both together, or a recorded start can read
        // back as a different double.
        seconds += *parseSeconds(fraction);
    }
    return seconds;
}

// Takes one line at a time and stops at the first fault. `at` lines go to keyEvents, while all
// that runs in sequence goes to commands; lastMoment ties the two together through notBefore.
// After a fault the result still holds what earlier lines gave, so callers must look at `error`
// before using the script.
ParsedScript parseScript(std::string_view text) {
    ParsedScript parsed;
    Script& script = parsed.script;
    bool anyCommand = false;
    int lineNumber = 0;

    // Messages quote the script's own text, so they pass through printable here, once for all
    // callers. The line number is read when fail is called, hence the capture by reference.
    auto fail = [&](const std::string& message) {
        parsed.error = ScriptError{lineNumber, printable(message)};
        return parsed;
    };

    while (!text.empty()) {
        ++lineNumber;
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without a newline takes all that is left, which empties `text` and ends the
        // loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Lets files with CRLF line ends through. It has to happen on `line`, not just on
        // `content`, because `type` takes its characters from `line` and would try to type the
        // '\r'.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        const std::string_view content = trimmed(line);
        if (content.empty() || content.front() == '#') continue;

        const auto gap = content.find_first_of(" \t");
        const std::string_view word = content.substr(0, gap);
        const std::string_view rest =
            gap == std::string_view::npos ? std::string_view{} : trimmed(content.substr(gap));

        ScriptCommand command;
        command.line = lineNumber;
        // Fixed at the moment the line is read: after "at 5 key K", the commands below carry 5,
        // while those above keep their earlier value.
        command.notBefore = script.lastMoment;

        if (word == "time") {
            // A second `time` line is refused by this test too, since the first one sets
            // anyCommand.
            if (anyCommand) return fail("time must come before every other command");
            const auto t = parseTimeOfDay(rest);
            if (!t) {
                return fail("bad time of day '" + std::string(rest) +
                            "' (HH:MM:SS or HH:MM:SS.ffffff)");
            }
            script.startTime = *t;
            anyCommand = true;
            continue;
        }
        anyCommand = true;

        if (word == "at") {
            // at T key|down|up K
            const auto gap2 = rest.find_first_of(" \t");
            // With nothing after the moment, as in "at 5", `what` and `action` are empty and the
            // line fails at the check of the action below.
            const std::string_view when = rest.substr(0, gap2);
            const std::string_view what =
                gap2 == std::string_view::npos ? std::string_view{} : trimmed(rest.substr(gap2));
            const auto gap3 = what.find_first_of(" \t");
            const std::string_view action = what.substr(0, gap3);
            std::string_view name =
                gap3 == std::string_view::npos ? std::string_view{} : trimmed(what.substr(gap3));
            // Must come before the key lookup, which would otherwise get "K alone" as the name.
            const bool alone = takeAlone(name);
            if (alone && action != "down") return fail("alone goes only with down");
            const auto t = parseSeconds(when);
            if (!t) return fail("bad moment '" + std::string(when) + "' (seconds after the start)");
            if (action == "mark") {
                // Only a moment the session got to: nothing happens there.
                if (!name.empty()) return fail("mark takes nothing after it");
                // The maximum, because `at` lines may be written out of order: "at 5" followed by
                // "at 3" leaves 5.
                script.lastMoment = std::max(script.lastMoment, *t);
                continue;
            }
            if (action != "key" && action != "down" && action != "up") {
                return fail("at needs key, down, up or mark after the moment, not '" +
                            std::string(action) + "'");
            }
            const auto key = keyByName(name);
            if (!key) return fail("bad key name '" + std::string(name) + "'");
            script.keyEvents.push_back(ScriptKeyEvent{
                .kind = action == "key"    ? Kind::key
                        : action == "down" ? Kind::down
                                           : Kind::up,
                .line = lineNumber,
                .seconds = *t,
                .key = *key,
                .alone = alone,
            });
            script.lastMoment = std::max(script.lastMoment, *t);
            continue;
        }

        if (word == "key" || word == "down" || word == "up") {
            command.kind = word == "key" ? Kind::key : word == "down" ? Kind::down : Kind::up;
            std::string_view name = rest;
            command.alone = takeAlone(name);
            if (command.alone && word != "down") return fail("alone goes only with down");
            const auto key = keyByName(name);
            if (!key) return fail("bad key name '" + std::string(name) + "'");
            command.key = *key;
        } else if (word == "type") {
            // The text is the line after the command word and one blank, kept as
            // written: blanks inside and at the end are typed too.
            std::string_view typed = line.substr(line.find_first_not_of(" \t") + word.size());
            // Exactly one separator is removed, so "type" followed by two blanks and "hi" types a
            // blank, then h and i.
            if (!typed.empty()) typed.remove_prefix(1);
            if (typed.empty()) return fail("type needs a text");
            // "type ab" adds two key commands that share one line number and one notBefore.
            for (char c : typed) {
                const auto key = keyForCharacter(c);
                if (!key) return fail(std::string("cannot type '") + c + "'");
                command.kind = Kind::key;
                command.key = *key;
                script.commands.push_back(command);
            }
            continue;
        } else if (word == "wait") {
            const auto s = parseSeconds(rest);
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
            const auto [file, scaleWord] = shotTarget(rest);
            // Without a scale word the scale is 1. A scale with too many digits for wholeNumber
            // gives no value and gets the same message as one out of range.
            const auto scale =
                scaleWord.empty() ? std::optional<std::int64_t>(1) : wholeNumber(scaleWord);
            if (!scale || *scale < 1 || *scale > maxShotScale) {
                return fail("bad scale '" + std::string(scaleWord) +
                            "': a whole number from 1 to " + std::to_string(maxShotScale));
            }
            command.kind = Kind::shot;
            command.file = file;
            command.scale = static_cast<int>(*scale);
        } else {
            return fail("unknown command '" + std::string(word) + "'");
        }
        // Reached only by lines that make exactly one command; `time`, `at` and `type` have
        // continued before this.
        script.commands.push_back(command);
    }
    return parsed;
}

std::vector<TimedHostEvent> keyEventTimeline(const Script& script) {
    std::vector<TimedHostEvent> timeline;
    auto add = [&](double at, HostEvent::Type type, PcKey key, bool alone = false) {
        timeline.push_back({at, HostEvent{type, key, alone}});
    };
    for (const ScriptKeyEvent& e : script.keyEvents) {
        const double at = script.startTime + e.seconds;
        // Kind::key passes both this test and the next, so it gives a press and a release at the
        // same moment. With Shift, at 2 seconds and a start of 43200, that makes four events at
        // 43202: Shift down, key down, key up, Shift up.
        if (e.kind != ScriptCommand::Kind::up) {
            if (e.key.shift) add(at, HostEvent::Type::keyDown, PcKey::leftShift);
            add(at, HostEvent::Type::keyDown, e.key.key, e.alone);
        }
        if (e.kind != ScriptCommand::Kind::down) {
            add(at, HostEvent::Type::keyUp, e.key.key);
            if (e.key.shift) add(at, HostEvent::Type::keyUp, PcKey::leftShift);
        }
    }
    // The sort has to be stable: events of one line share a moment, and an unstable sort could put
    // a release before its press.
    std::stable_sort(timeline.begin(), timeline.end(),
                     [](const TimedHostEvent& a, const TimedHostEvent& b) { return a.at < b.at; });
    return timeline;
}

Result<Script> readScriptFile(const std::filesystem::path& path, std::string_view kind) {
    // Only for messages; the file is opened by the unaltered path.
    const std::string name = printable(path.string());
    const Result<TextFile> read = readTextFile(
        path, {.name = kind, .maxBytes = maxScriptBytes, .special = SpecialFiles::read});
    if (!read) return Failure{name + ": " + read.error()};
    // Checked before parsing, since a shortened text might parse without a fault and pass for a
    // complete, shorter script.
    if (read->cut) {
        return Failure{name + ": is longer than " + std::to_string(maxScriptBytes >> 20) +
                       " MiB, not a " + std::string(kind)};
    }
    ParsedScript parsed = parseScript(read->text);
    if (parsed.error) {
        return Failure{name + ":" + std::to_string(parsed.error->line) + ": " +
                       parsed.error->message};
    }
    return std::move(parsed.script);
}
