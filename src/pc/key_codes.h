// SPDX-License-Identifier: GPL-3.0-or-later
// Key codes as waitKey gives them: the character a key types.
#pragma once

inline constexpr int backspaceKey = 8;
inline constexpr int tabKey = 9;
inline constexpr int enterKey = 13;
inline constexpr int escKey = 27;
inline constexpr int spaceKey = 32;

// A lower-case letter as its capital; every other code, accented letters and the
// second code of an extended key included, as it is.
constexpr int upperCased(int code) {
    return code >= 'a' && code <= 'z' ? code - 'a' + 'A' : code;
}
