// SPDX-License-Identifier: GPL-3.0-or-later
#include "hosts/web/page_messages.h"

#include <algorithm>
#include <limits>

namespace {

constexpr std::string_view cut = "\xE2\x80\xA6";  // …

std::string shortened(std::string_view value, std::size_t longest) {
    if (value.size() <= longest) return std::string(value);
    // Sizes here are bytes, not characters. With `longest` at 40, a 41-byte value keeps at most 32
    // bytes and gains the 3-byte mark, 35 in all. `longest` must be at least 8, or this unsigned
    // subtraction wraps round.
    std::size_t keep = longest - 8;
    // Never in the middle of a UTF-8 character.
    while (keep > 0 && (static_cast<unsigned char>(value[keep]) & 0xC0) == 0x80)
        --keep;
    return std::string(value.substr(0, keep)) + std::string(cut);
}

}  // namespace

// Copies the text between quotes unchanged and sends only what stands inside each pair through
// `shortened`, moving `at` past the closing quote every time.
std::string shortenedValues(std::string_view text, std::size_t longest) {
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t open = text.find('"', at);
        if (open == std::string_view::npos) {
            out += text.substr(at);
            break;
        }
        const std::size_t close = text.find('"', open + 1);
        // A quote that is never closed: everything after it counts as the value, and no closing
        // quote is added.
        if (close == std::string_view::npos) {
            out += text.substr(at, open - at + 1);
            out += shortened(text.substr(open + 1), longest);
            break;
        }
        out += text.substr(at, open - at + 1);
        out += shortened(text.substr(open + 1, close - open - 1), longest);
        out += '"';
        at = close + 1;
    }
    return out;
}

std::string addressComplaint(std::string_view name, std::string_view value,
                             std::string_view problem) {
    // The problem names the value again, whole or (past the longest value the
    // settings take) its first 40 characters: once is enough.
    for (const std::string& quoted :
         {"\"" + std::string(value) + "\" ", "\"" + std::string(value.substr(0, 40)) + "...\" "}) {
        // At most one form is stripped. For volume=loud, a problem reading "loud" is no number
        // gives: The setting volume=loud is no number. A problem that begins otherwise is kept
        // whole.
        if (problem.starts_with(quoted)) {
            problem.remove_prefix(quoted.size());
            break;
        }
    }
    return "The setting " + shortened(name, 40) + "=" + shortened(value, 40) + " " +
           std::string(problem) + ".";
}

std::string pageMessageText(std::vector<SettingsMessage> messages) {
    // The address's come after every line of the box, in the order they came.
    std::stable_sort(messages.begin(), messages.end(),
                     [](const SettingsMessage& a, const SettingsMessage& b) {
                         const auto key = [](const SettingsMessage& m) {
                             return m.line == 0 ? std::numeric_limits<int>::max() : m.line;
                         };
                         return key(a) < key(b);
                     });
    std::string text;
    for (const SettingsMessage& m : messages)
        text += shortenedValues(m.text) + "\n";
    return text;
}
