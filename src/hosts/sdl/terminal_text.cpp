// SPDX-License-Identifier: GPL-3.0-or-later
#include "hosts/sdl/terminal_text.h"

#include <cstdint>

#include "services/cp437.h"

// Codes below 128 are ASCII here, line ends included, not the pictures the PC
// screen shows for its control codes.
std::string cp437ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto code = static_cast<std::uint8_t>(c);
        appendUtf8(out, code < 0x80 ? char32_t{code} : cp437Unicode(code));
    }
    return out;
}
