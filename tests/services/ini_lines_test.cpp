// SPDX-License-Identifier: GPL-3.0-or-later
// The config file's INI reader: against inih itself (the same text gives the
// same entries, in the same sections, and the same first faulty line), and
// what it does beyond inih: every faulty line told, lines of any length, and
// values in quotes, so that whatever the game writes reads back the same.
#include "services/ini_lines.h"

#include <gtest/gtest.h>
#include <ini.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The common form both readers are brought to, so that their results can be compared directly.
struct Read {
    std::vector<std::string> entries;  // "[section] name = value"
    std::vector<int> faults;           // the lines; inih tells only the first
};

// inih over a text, a line at a time as the config file feeds it: blanks at a
// line's start taken off (an entry may be indented; inih would take it as
// more of the value before).
struct Feed {
    // What is still to be read, a view into the caller's text, which must outlive the parse.
    std::string_view rest;
};

// Stands in for fgets: fills the buffer with one line, or returns null at the end of the text.
char* nextLine(char* buffer, int size, void* stream) {
    Feed& feed = *static_cast<Feed*>(stream);
    // With less than two bytes there is no room for the newline and the terminator added below.
    if (feed.rest.empty() || size < 2) return nullptr;
    const auto end = feed.rest.find('\n');
    std::string_view line = feed.rest.substr(0, end);
    // The last line may lack a newline. Without the test for npos, end + 1 would wrap to 0,
    // nothing would be removed and the parse would never end.
    feed.rest.remove_prefix(end == std::string_view::npos ? feed.rest.size() : end + 1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
        line.remove_prefix(1);
    // Two bytes are kept for the newline and the terminator. A longer line is cut and its
    // remainder dropped, as `rest` has already moved on, so one call stays one line and the
    // numbering holds.
    const std::size_t take = std::min(line.size(), static_cast<std::size_t>(size - 2));
    std::copy_n(line.data(), take, buffer);
    buffer[take] = '\n';
    buffer[take + 1] = '\0';
    return buffer;
}

int record(void* user, const char* section, const char* name, const char* value) {
    static_cast<Read*>(user)->entries.push_back("[" + std::string(section) + "] " + name + " = " +
                                                value);
    // Nonzero tells inih the entry was accepted; 0 would make it count this line as faulty.
    return 1;
}

Read withInih(std::string_view text) {
    Read read;
    Feed feed{text};
    // inih returns 0 when all went well, the number of the first faulty line, or a negative value
    // when it could not read at all; only a positive one is a line number.
    if (const int fault = ini_parse_stream(&nextLine, &feed, &record, &read); fault > 0)
        read.faults.push_back(fault);
    return read;
}

// readIniLine sees one line at a time, so the current section and the line number are kept here.
Read withOurs(std::string_view text) {
    Read read;
    // A byte order mark can stand only at the start of the text, so it is taken off once, before
    // the lines are split; inih skips it by itself.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    std::string section;
    int number = 0;
    while (!text.empty()) {
        ++number;
        const auto end = text.find('\n');
        // Only the newline is cut off. A carriage return before it stays in the line and is left
        // to readIniLine.
        const IniLine line = readIniLine(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        switch (line.kind) {
            case IniLine::Kind::section:
                // Only a well-formed header changes the section. After a faulty one such as
                // `[open`, later entries still count under the section before it.
                section = line.name;
                break;
            case IniLine::Kind::entry:
                read.entries.push_back("[" + section + "] " + line.name + " = " + line.value);
                break;
            case IniLine::Kind::nothing:
                break;
            // Missing value, unclosed section and bad quotes all count as faults; the reading goes
            // on with the next line.
            default:
                read.faults.push_back(number);
        }
    }
    return read;
}

TEST(IniLines, ReadsAsInihDoes) {
    // No value here begins with a quote, since there the two readers differ on purpose.
    const std::vector<std::string> texts = {
        "",
        "[display]\nscale = 3\n",
        "\xEF\xBB\xBF[sound]\nvolume=40\r\nfilter : off\n",
        "; comment\n# also\n\n   \n[keys]\nW = E        ; the key labelled W\npad1.up = E\n",
        "top = outside\n[keys]\nSEMICOLON = A;not a comment\nx = y #kept\n",
        "[keys]\nW = E\n  S = D ; comment\n\tF = F\n",
        "[ keys ]\n[KEYS]\nA=\n=B\n = \n",
        "[broken\nno equals here\n[ok]\na ;b = c\nlater = 2\n",
        "[a]b = c] d\n[x] trailing\nk=v=w:z\nk:v=w\n",
        "[a]\nno newline at the end = yes",
        "line\r\n[s]\r\n k = v \r\n",
        "[a]\nk = ;starts with a semicolon\nj = x\t; tab before\n",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const Read ours = withOurs(text);
        const Read inih = withInih(text);
        EXPECT_EQ(ours.entries, inih.entries);
        // inih tells one fault and ours tells all, so only their presence and the first line can
        // be compared. The assertion also guards front() below against an empty vector.
        ASSERT_EQ(ours.faults.empty(), inih.faults.empty());
        if (!inih.faults.empty()) {
            EXPECT_EQ(ours.faults.front(), inih.faults.front());
        }
    }
}

TEST(IniLines, EveryFaultyLineIsToldWithWhatIsWrong) {
    const Read read = withOurs("[keys]\nW = E\njunk\nS = D\n[open\nmore junk\nk = \"open\n");
    EXPECT_EQ(read.faults, (std::vector<int>{3, 5, 6, 7}));
    EXPECT_EQ(read.entries, (std::vector<std::string>{"[keys] W = E", "[keys] S = D"}));
    struct Case {
        std::string_view line;
        IniLine::Kind kind;
        std::string_view name;
    };
    // The name is given as far as it could be read, for use in a message. A semicolon after a
    // blank starts a comment even before the equals sign, so `a ;b = c` is left as `a` with no
    // value, and `[sound ; comment]` loses its bracket.
    const Case cases[] = {
        {"junk", IniLine::Kind::noValue, ""},
        {"a ;b = c", IniLine::Kind::noValue, ""},
        {"[sound", IniLine::Kind::unclosedSection, "sound"},
        {"[sound ; comment]", IniLine::Kind::unclosedSection, "sound"},
        {"k = \"no end", IniLine::Kind::badQuotes, "k"},
        {"k = \"two\" \"words\"", IniLine::Kind::badQuotes, "k"},
        {"k = \"bad \\q escape\"", IniLine::Kind::badQuotes, "k"},
    };
    for (const auto& [line, kind, name] : cases) {
        const IniLine read = readIniLine(line);
        EXPECT_EQ(read.kind, kind) << line;
        EXPECT_EQ(read.name, name) << line;
    }
}

TEST(IniLines, LinesOfAnyLengthAreReadWhole) {
    // 5006 characters, and a section name of 80 below: both longer than the buffers inih has by
    // default, 200 for a line and 50 for a section.
    const std::string path = "/home/" + std::string(5000, 'p');
    const IniLine entry = readIniLine("record = " + path + "   ; a long way down");
    EXPECT_EQ(entry.kind, IniLine::Kind::entry);
    // The three blanks before the comment do not belong to the value.
    EXPECT_EQ(entry.value, path);
    const std::string name(80, 's');
    const IniLine section = readIniLine("[" + name + "]");
    EXPECT_EQ(section.kind, IniLine::Kind::section);
    EXPECT_EQ(section.name, name);
}

TEST(IniLines, QuotedValuesAreTakenAsWrittenBetweenTheQuotes) {
    struct Case {
        std::string_view line;
        std::string value;
    };
    // Inside quotes a blank and semicolon start no comment, while after the closing quote a
    // comment may follow even without a blank. Hex escapes take digits in either case: \x0A and
    // \x0d give newline and carriage return.
    const Case cases[] = {
        {"k = \" both ends \"", " both ends "},           {"k = \"a ;b\"  ; and a comment", "a ;b"},
        {"k = \"say \\\"hi\\\"\";comment", "say \"hi\""}, {"k = \"C:\\\\games\"", "C:\\games"},
        {"k = \"line\\x0Abreak\\x0d\"", "line\nbreak\r"}, {"k = \"\"", ""},
        {"k = a \"quote\" inside", "a \"quote\" inside"},  // only a value that starts with one
    };
    for (const auto& [line, value] : cases) {
        const IniLine read = readIniLine(line);
        EXPECT_EQ(read.kind, IniLine::Kind::entry) << line;
        EXPECT_EQ(read.value, value) << line;
    }
}

TEST(IniLines, EveryValueWrittenReadsBackTheSame) {
    // The string with a zero byte is given its length of 10, as it would otherwise end after
    // `nul`. The other values each hold something that could be lost or misread if written bare,
    // beside plain ones that need no care.
    const std::vector<std::string> values = {
        "",
        "plain",
        "/home/me/arenas",
        " leading",
        "trailing ",
        "a ;b",
        "a\t;b",
        "semi;colon",
        "#hash first",
        ";semicolon first",
        "\"quoted\"",
        "\"",
        "back\\slash",
        "line\nbreak",
        "carriage\r",
        std::string("nul\0inside", 10),
        "\x01\x7f\xff junk",
        "città/ñandú",
        std::string(4096, 'a'),
    };
    for (const std::string& value : values) {
        const std::string text = iniValueText(value);
        // The file is read line by line, so a raw line break would split the value in two.
        EXPECT_EQ(text.find_first_of("\n\r"), std::string::npos) << "one line: " << text;
        // The comment behind makes the test stricter: an unquoted `trailing ` would lose its
        // blank, and a value with its own ` ;` would be cut there.
        const IniLine read = readIniLine("name = " + text + " ; comment");
        EXPECT_EQ(read.kind, IniLine::Kind::entry) << text;
        EXPECT_EQ(read.value, value) << text;
    }
    EXPECT_EQ(iniValueText("/home/me/arenas"), "/home/me/arenas") << "plain stays plain";
    // A leading blank would be skipped after the equals sign, so this value has to be quoted.
    EXPECT_EQ(iniValueText(" x"), "\" x\"");
}

}  // namespace
