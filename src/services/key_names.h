// SPDX-License-Identifier: GPL-3.0-or-later
// The names a controller uses for keys: printable characters as the key that
// types them on a US keyboard, and words for the keys that type nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "pc/pc_key.h"

struct KeyChord {
    PcKey key = PcKey::none;
    bool shift = false;  // pressed with Shift held
    friend bool operator==(const KeyChord&, const KeyChord&) = default;
};

// A letter is its plain key, without Shift: the game's CapsLock makes capitals.
std::optional<KeyChord> keyForCharacter(char c);

// A single printable character, or TAB ENTER ESC SPACE BACKSPACE UP DOWN LEFT
// RIGHT HOME END PGUP PGDN INS DEL F1..F12 KP0..KP9 KPENTER PAUSE, SEMICOLON
// EQUALS LBRACKET RBRACKET for ; = [ ], or one of the keys that type nothing
// themselves: LSHIFT RSHIFT LCTRL RCTRL LALT RALT CAPSLOCK NUMLOCK SCROLLLOCK
// KPSTAR KPMINUS KPPLUS KPDOT KPSLASH (any letter case).
std::optional<KeyChord> keyByName(std::string_view name);

// The name keyByName takes for `key` alone (letters in capitals); nothing for
// keys that have no name.
std::optional<std::string> keyName(PcKey key);
