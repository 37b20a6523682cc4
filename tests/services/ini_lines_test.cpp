// SPDX-License-Identifier: GPL-3.0-or-later
// The browser's INI reader against inih itself: the same text gives the same
// entries, in the same sections, and the same first faulty line.
#include "services/ini_lines.h"

#include <gtest/gtest.h>
#include <ini.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Feed {
    std::string_view rest;
};

// Like fgets over a string.
char* nextLine(char* buffer, int size, void* stream) {
    Feed& feed = *static_cast<Feed*>(stream);
    if (feed.rest.empty() || size < 2) return nullptr;
    std::size_t take = std::min(feed.rest.size(), static_cast<std::size_t>(size - 1));
    if (const auto newline = feed.rest.find('\n'); newline < take) take = newline + 1;
    std::copy_n(feed.rest.data(), take, buffer);
    buffer[take] = '\0';
    feed.rest.remove_prefix(take);
    return buffer;
}

struct Read {
    std::vector<std::string> entries;  // "[section] name = value"
    int firstFault = 0;
};

int record(void* user, const char* section, const char* name, const char* value) {
    auto& entries = static_cast<Read*>(user)->entries;
    entries.push_back("[" + std::string(section) + "] " + name + " = " + value);
    return std::string_view(name) != "refused";  // a handler may refuse an entry
}

template <class Parse>
Read readWith(Parse parse, std::string_view text) {
    Read read;
    Feed feed{text};
    read.firstFault = parse(&nextLine, &feed, &record, &read);
    return read;
}

TEST(IniLines, ReadsAsInihDoes) {
    const std::string longLine = "name = " + std::string(300, 'v') + "\nafter = 1\n";
    const std::string longSection = "[" + std::string(80, 's') + "]\nx = 1\n";
    const std::vector<std::string> texts = {
        "",
        "[display]\nscale = 3\n",
        "\xEF\xBB\xBF[sound]\nvolume=40\r\nfilter : off\n",
        "; comment\n# also\n\n   \n[keys]\nW = E        ; the key labelled W\npad1.up = E\n",
        "top = outside\n[keys]\nSEMICOLON = A;not a comment\nx = y #kept\n",
        "[keys]\nW = E\n  more of it ; comment\n\tand more\n",
        "[ keys ]\n[KEYS]\nA=\n=B\n = \n",
        "[broken\nno equals here\n[ok]\na ;b = c\nrefused = 1\nlater = 2\n",
        "[a]b = c] d\n[x] trailing\nk=v=w:z\nk:v=w\n",
        longLine,
        longSection,
        "[a]\nno newline at the end = yes",
        "line\r\n[s]\r\n k = v \r\n",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const Read ours = readWith(readIniLines, text);
        const Read inih = readWith(ini_parse_stream, text);
        EXPECT_EQ(ours.entries, inih.entries);
        EXPECT_EQ(ours.firstFault, inih.firstFault);
    }
}

TEST(IniLines, FaultsNamedByLineEntriesStillRead) {
    const Read read = readWith(readIniLines, "[keys]\nW = E\njunk\nS = D\n[open\n");
    EXPECT_EQ(read.firstFault, 3);
    EXPECT_EQ(read.entries, (std::vector<std::string>{"[keys] W = E", "[keys] S = D"}));
}

}  // namespace
