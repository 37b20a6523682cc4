// SPDX-License-Identifier: GPL-3.0-or-later
// Physical keys of a PC keyboard, named by position (US legends). The value is the
// key's scan code; the grey keys that share a code with the keypad carry 0x80 more.
#pragma once

#include <cstdint>

// Laid out row by row as the keys sit on the keyboard.
// clang-format off
enum class PcKey : std::uint8_t {
    none = 0x00,
    escape = 0x01,
    digit1 = 0x02, digit2, digit3, digit4, digit5, digit6, digit7, digit8, digit9, digit0,
    minus = 0x0C, equals = 0x0D, backspace = 0x0E, tab = 0x0F,
    q = 0x10, w, e, r, t, y, u, i, o, p,
    leftBracket = 0x1A, rightBracket = 0x1B, enter = 0x1C, leftCtrl = 0x1D,
    a = 0x1E, s, d, f, g, h, j, k, l,
    semicolon = 0x27, apostrophe = 0x28, grave = 0x29, leftShift = 0x2A, backslash = 0x2B,
    z = 0x2C, x, c, v, b, n, m,
    comma = 0x33, period = 0x34, slash = 0x35, rightShift = 0x36, keypadMultiply = 0x37,
    leftAlt = 0x38, space = 0x39, capsLock = 0x3A,
    f1 = 0x3B, f2, f3, f4, f5, f6, f7, f8, f9, f10,
    numLock = 0x45, scrollLock = 0x46,
    keypad7 = 0x47, keypad8 = 0x48, keypad9 = 0x49, keypadMinus = 0x4A,
    keypad4 = 0x4B, keypad5 = 0x4C, keypad6 = 0x4D, keypadPlus = 0x4E,
    keypad1 = 0x4F, keypad2 = 0x50, keypad3 = 0x51, keypad0 = 0x52, keypadPeriod = 0x53,
    f11 = 0x57, f12 = 0x58,
    // grey keys
    keypadEnter = 0x9C, rightCtrl = 0x9D, keypadDivide = 0xB5, rightAlt = 0xB8,
    home = 0xC7, up = 0xC8, pageUp = 0xC9, left = 0xCB, right = 0xCD,
    end = 0xCF, down = 0xD0, pageDown = 0xD1, insert = 0xD2, del = 0xD3,
    // Pause sends no scan code of its own to the BIOS buffer; it stops the machine.
    pause = 0xC5,
};
// clang-format on
