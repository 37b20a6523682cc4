// SPDX-License-Identifier: GPL-3.0-or-later
#include "pc/dos_names.h"

#include <algorithm>

namespace {

// Applies the DOS rules to file names from the host. Only ASCII letters change case, whatever the
// locale; equalsCaseless and wildcardMatch fold case as they compare, while dosName checks the
// whole name before returning it in upper case.
char upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string upperCase(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = upper(c);
    return out;
}

// Bytes beyond ASCII fail whether char is signed (below 0x21) or unsigned (above 0x7E).
bool fitsDosName(char c) {
    if (c < 0x21 || c > 0x7E) return c == ' ';
    static constexpr std::string_view forbidden = "\"*+,./:;<=>?[\\]|";
    return forbidden.find(c) == std::string_view::npos;
}

}  // namespace

bool equalsCaseless(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return upper(x) == upper(y); });
}

// After a mismatch only the last star is retried, taking one more character. For "*.DAT" and
// "A.B.DAT" the star first tries "A", fails at "B", then grows to "A.B" and the rest matches.
bool wildcardMatch(std::string_view pattern, std::string_view name) {
    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t starP = std::string_view::npos;  // the last `*` met
    std::size_t starN = 0;  // where the name stood when it was met, moved on by retries
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || upper(pattern[p]) == upper(name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

std::optional<DosName> dosName(std::string_view name) {
    // The first dot splits the name. In "a.b.c" the extension "b.c" passes the length check, but
    // its dot is a forbidden character, so the name is refused.
    const std::size_t dot = name.find('.');
    const std::string_view base = name.substr(0, dot);
    const std::string_view extension =
        dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || base.front() == ' ') return std::nullopt;
    if (dot != std::string_view::npos && (extension.empty() || extension.size() > 3)) {
        return std::nullopt;
    }
    for (const std::string_view part : {base, extension}) {
        if (!std::all_of(part.begin(), part.end(), fitsDosName)) return std::nullopt;
    }
    return DosName{upperCase(base), upperCase(extension)};
}
