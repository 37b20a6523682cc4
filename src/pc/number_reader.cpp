// SPDX-License-Identifier: GPL-3.0-or-later
#include "pc/number_reader.h"

#include <string_view>

namespace {

constexpr int endOfFileByte = 0x1A;  // DOS editors end a text file with Ctrl+Z

bool isSeparator(int c) {
    return c == ',' || c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Text from a file as a message can show it: quoted, unprintable bytes as \xNN.
std::string inQuotes(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\') {
            out += c;
        } else {
            out += "\\x";
            out += hex[byte >> 4];
            out += hex[byte & 0xF];
        }
    }
    return out + '"';
}

}  // namespace

int NumberReader::get() {
    if (endOfFileByte_) return endOfFileByte;
    if (at_ == filled_ && refill() == end) return end;
    const int c = static_cast<unsigned char>(buffer_[at_++]);
    if (c == endOfFileByte) endOfFileByte_ = true;
    return c;
}

int NumberReader::refill() {
    at_ = 0;
    filled_ = 0;
    if (broken_) return end;
    Result<std::size_t> got = file_.readInto(buffer_);
    if (!got) {
        broken_ = got.error();
        return end;
    }
    filled_ = *got;
    return filled_ == 0 ? end : 0;
}

Result<std::int16_t> NumberReader::next() {
    int c = get();
    while (isSeparator(c))
        c = get();
    const auto ends = [](int ch) { return ch == end || ch == endOfFileByte || isSeparator(ch); };
    if (c == end || c == endOfFileByte) return Failure{broken_.value_or("the file ends before it")};

    constexpr std::size_t shownLength = 20;  // of the number's text, in a message
    std::string text;
    const auto keep = [&text](int ch) {
        if (text.size() < shownLength) text += static_cast<char>(ch);
    };
    bool negative = false;
    if (c == '-' || c == '+') {
        negative = c == '-';
        keep(c);
        c = get();
    }
    long value = 0;
    int digits = 0;
    for (; c >= '0' && c <= '9'; c = get(), ++digits) {
        if (value <= 32768) value = value * 10 + (c - '0');  // beyond that it is lost anyway
        keep(c);
    }
    // A number the disk broke off in the middle of is not to be trusted.
    if (c == end && broken_) return Failure{*broken_};
    if (digits == 0 || !ends(c)) {
        for (; !ends(c); c = get())
            keep(c);
        return Failure{inQuotes(text) + " is not a number"};
    }
    if (negative) value = -value;
    if (value < -32768 || value > 32767) {
        if (text.size() == shownLength) text += "...";
        return Failure{text + " is outside -32768..32767"};
    }
    return static_cast<std::int16_t>(value);
}

std::string numberLine(std::int16_t n) {
    return std::to_string(n) + "\r\n";
}
