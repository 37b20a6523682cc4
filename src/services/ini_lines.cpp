// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/ini_lines.h"

#include <array>
#include <cctype>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// inih's limits: longer lines are cut into several, longer section names cut.
constexpr int maxLine = 200;
constexpr std::size_t maxName = 49;  // of a section or of the name an indented line goes on
constexpr std::string_view commentStarts = ";#";
constexpr char inlineComment = ';';  // only after a blank
constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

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
    bool afterBlank = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (stops.find(s[i]) != std::string_view::npos) return i;
        if (afterBlank && s[i] == inlineComment) return i;
        afterBlank = blank(s[i]);
    }
    return s.size();
}

}  // namespace

int readIniLines(IniLineReader reader, void* stream, IniEntryHandler handler, void* user) {
    std::array<char, maxLine> buffer{};
    std::string section;
    std::string previousName;  // an indented line goes on with its value
    int lineNumber = 0;
    int firstFault = 0;
    const auto fault = [&] {
        if (firstFault == 0) firstFault = lineNumber;
    };
    const auto entry = [&](const std::string& name, const std::string& value) {
        if (handler(user, section.c_str(), name.c_str(), value.c_str()) == 0) fault();
    };

    while (reader(buffer.data(), maxLine, stream) != nullptr) {
        ++lineNumber;
        std::string_view raw(buffer.data(), ::strnlen(buffer.data(), maxLine));
        if (lineNumber == 1 && raw.starts_with(byteOrderMark)) raw.remove_prefix(3);
        const bool indented = !raw.empty() && blank(raw.front());
        const std::string_view line = trimmed(raw);

        if (line.empty() || commentStarts.find(line.front()) != std::string_view::npos) continue;
        if (indented && !previousName.empty()) {
            entry(previousName, std::string(line));  // inih keeps a comment there
        } else if (line.front() == '[') {
            const std::string_view rest = line.substr(1);
            const std::size_t end = stopOrComment(rest, "]");
            if (end < rest.size() && rest[end] == ']') {
                section = std::string(rest.substr(0, std::min(end, maxName)));
                previousName.clear();
            } else {
                fault();
            }
        } else {
            const std::size_t end = stopOrComment(line, "=:");
            if (end < line.size() && (line[end] == '=' || line[end] == ':')) {
                const std::string_view afterStop = line.substr(end + 1);
                const std::string name(trimmed(line.substr(0, end)));
                const std::string value(trimmed(afterStop.substr(0, stopOrComment(afterStop, ""))));
                previousName = name.substr(0, maxName);
                entry(name, value);
            } else {
                fault();
            }
        }
    }
    return firstFault;
}
