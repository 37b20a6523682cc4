// SPDX-License-Identifier: GPL-3.0-or-later
// What a host's player touched, before it is mapped to a key of the emulated PC:
// a key of the host's keyboard, or a button or direction of one of two game pads.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "pc/pc_key.h"

enum class PadControl : std::uint8_t {
    up,
    down,
    left,
    right,
    a,
    b,
    x,
    y,
    start,
    back,
    guide,
    leftShoulder,
    rightShoulder,
    leftTrigger,
    rightTrigger,
    leftStickPress,   // the left stick pressed in
    rightStickPress,  // the right stick pressed in
    // The right stick pushed one way; it counts as a button (the left stick
    // and the d-pad are the directions above).
    rightStickUp,
    rightStickDown,
    rightStickLeft,
    rightStickRight,
};
inline constexpr int padControlCount = 21;
inline constexpr int padCount = 2;

struct HostInput {
    enum class Kind : std::uint8_t { key, pad };
    Kind kind = Kind::key;
    // Kind::key: the key by where it sits, except that a letter key is the
    // letter its label shows (the host reads the user's layout for letters).
    PcKey key = PcKey::none;
    int pad = 0;  // Kind::pad: 0 for the first pad, 1 for the second
    PadControl control = PadControl::up;

    static HostInput keyboard(PcKey key) { return {Kind::key, key, 0, PadControl::up}; }
    static HostInput padInput(int pad, PadControl control) {
        return {Kind::pad, PcKey::none, pad, control};
    }
    bool isPadDirection() const {
        return kind == Kind::pad && (control == PadControl::up || control == PadControl::down ||
                                     control == PadControl::left || control == PadControl::right);
    }
    friend bool operator==(const HostInput&, const HostInput&) = default;
};

// "pad1.up" ... "pad2.rightstickright" (any letter case).
std::optional<HostInput> padInputByName(std::string_view name);
std::string padInputName(int pad, PadControl control);
