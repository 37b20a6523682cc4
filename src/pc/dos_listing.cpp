// SPDX-License-Identifier: GPL-3.0-or-later
#include "pc/dos_listing.h"

#include <algorithm>
#include <limits>
#include <tuple>

#include "pc/dos_names.h"

namespace {

std::string padded(std::string s, std::size_t width) {
    s.resize(std::max(s.size(), width), ' ');
    return s;
}

}  // namespace

std::string freeBytesLine(std::uint64_t freeBytes) {
    constexpr auto largestPrinted =
        static_cast<std::uint64_t>(std::numeric_limits<long long>::max());
    // printNumber's way: a blank for the sign, the digits, one blank.
    return " " + std::to_string(std::min(freeBytes, largestPrinted)) + " Bytes free";
}

std::vector<std::string> listingLines(std::string_view directory,
                                      const std::vector<DirectoryEntry>& entries,
                                      std::string_view pattern, std::uint64_t freeBytes) {
    struct Shown {
        DosName name;
        bool directory;
    };
    std::vector<Shown> shown;
    for (const DirectoryEntry& entry : entries) {
        const auto name = dosName(entry.name);
        if (!name) continue;
        // As in DOS, "*.*" also finds names without an extension.
        if (!wildcardMatch(pattern, entry.name) &&
            !(name->extension.empty() && wildcardMatch(pattern, entry.name + "."))) {
            continue;
        }
        shown.push_back({*name, entry.directory});
    }
    if (shown.empty()) return {};
    std::sort(shown.begin(), shown.end(), [](const Shown& a, const Shown& b) {
        return std::tie(a.name.base, a.name.extension) < std::tie(b.name.base, b.name.extension);
    });

    std::vector<std::string> lines;
    std::string top(directory);
    if (top.size() > 40) top = "..." + top.substr(top.size() - 37);
    lines.push_back(top);

    // A line end after every second field, then one more: an empty line after
    // an even number of names, the end of the half-filled row after an odd one.
    std::string row;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const Shown& e = shown[i];
        row += padded(e.name.base, 8);
        row += e.name.extension.empty() ? "    " : padded("." + e.name.extension, 4);
        row += e.directory ? "<DIR> " : "      ";
        if (i % 2 == 1) {
            lines.push_back(row);
            row.clear();
        }
    }
    lines.push_back(row);
    lines.push_back(freeBytesLine(freeBytes));
    return lines;
}
