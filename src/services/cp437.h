// SPDX-License-Identifier: GPL-3.0-or-later
// The characters of code page 437, the PC's own, as Unicode: for text shown or
// written outside the emulated screen, and for finding glyphs in Unicode fonts.
#pragma once

#include <string>

// The Unicode code point of each code; the control codes 1-31 and 127 stand for
// the pictures the PC shows for them, 0 has none (U+0000) and 255 is U+00A0.
char32_t cp437Unicode(int code);

// Appends the UTF-8 form of code point `u` (up to U+FFFF, all code page 437 needs).
void appendUtf8(std::string& out, char32_t u);
