// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/input_map.h"

#include <algorithm>
#include <cctype>

#include "services/key_names.h"

namespace {

// As SDL's game controller mappings name them, and the right stick's four ways.
constexpr std::array<std::string_view, padControlCount> padControlNames{
    "up",
    "down",
    "left",
    "right",
    "a",
    "b",
    "x",
    "y",
    "start",
    "back",
    "guide",
    "leftshoulder",
    "rightshoulder",
    "lefttrigger",
    "righttrigger",
    "leftstick",
    "rightstick",
    "rightstickup",
    "rightstickdown",
    "rightstickleft",
    "rightstickright",
};

// Turns what the player touches into keys of the emulated PC by table lookup. InputMap holds one
// table indexed by keyboard key and one per pad indexed by control; its constructor fills in the
// defaults, set replaces single places and map reads them. The remaining functions translate
// inputs and keys to and from the names used in the config file. PadControl values serve directly
// as positions, so padControlNames must keep the order of the enum, or names and controls would no
// longer match.
std::size_t at(PadControl control) {
    return static_cast<std::size_t>(control);
}

}  // namespace

std::optional<HostInput> padInputByName(std::string_view name) {
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The shortest valid name, pad1.a, has 6 characters; testing the length first also keeps the
    // indexing of characters 3 and 4 in range.
    if (lower.size() < 6 || lower.compare(0, 3, "pad") != 0 || lower[4] != '.') return std::nullopt;
    if (lower[3] != '1' && lower[3] != '2') return std::nullopt;
    const int pad = lower[3] - '1';
    const std::string_view control = std::string_view(lower).substr(5);
    for (std::size_t c = 0; c < padControlNames.size(); ++c) {
        if (control == padControlNames[c]) {
            // The position in the name table is the control's enum value.
            return HostInput::padInput(pad, static_cast<PadControl>(c));
        }
    }
    return std::nullopt;
}

PcKey defaultPadKey(int pad, PadControl control) {
    // The player's own keys: walking and fire.
    struct PlayerKeys {
        PcKey up, down, left, right, fire;
    };
    constexpr std::array<PlayerKeys, padCount> players{{
        {PcKey::e, PcKey::d, PcKey::s, PcKey::f, PcKey::tab},
        {PcKey::keypad8, PcKey::keypad5, PcKey::keypad4, PcKey::keypad6, PcKey::keypadEnter},
    }};
    // Any pad number but 1 gets the first player's keys, which keeps the index inside the array.
    const PlayerKeys& own = players[static_cast<std::size_t>(pad == 1 ? 1 : 0)];
    switch (control) {
        case PadControl::up:
            return own.up;
        case PadControl::down:
            return own.down;
        case PadControl::left:
            return own.left;
        case PadControl::right:
            return own.right;
        case PadControl::a:
            return own.fire;
        // The menus' commands. S and E are player 1's keys in a round too, so
        // only player 1's pad has them: on player 2's they would walk player 1.
        case PadControl::b:
            return pad == 0 ? PcKey::s : PcKey::none;  // start a match
        case PadControl::rightShoulder:
            return pad == 0 ? PcKey::e : PcKey::none;  // the arena editor, the teleporters
        case PadControl::x:
            return PcKey::x;  // quit, back to the menu
        case PadControl::y:
            return PcKey::p;  // the parameters, the points to win
        case PadControl::leftShoulder:
            return PcKey::i;  // the help pages
        case PadControl::rightStickUp:
            return PcKey::v;  // speed
        case PadControl::rightStickDown:
            return PcKey::g;  // blade range
        case PadControl::rightStickLeft:
            return PcKey::t;  // time limit
        case PadControl::rightStickRight:
            return PcKey::a;  // arena
        case PadControl::start:
            return PcKey::space;
        case PadControl::back:
            return PcKey::escape;
        case PadControl::guide:
            return PcKey::pause;
        case PadControl::leftTrigger:
        case PadControl::rightTrigger:
        case PadControl::leftStickPress:
        case PadControl::rightStickPress:
            return PcKey::none;
    }
    // Reached only by a value that is none of the controls above.
    return PcKey::none;
}

std::string padInputName(int pad, PadControl control) {
    // Pads count from 0 inside and from 1 in names, so pad 1 with up gives pad2.up, which
    // padInputByName turns back into the same input.
    return "pad" + std::to_string(pad + 1) + "." + std::string(padControlNames[at(control)]);
}

InputMap::InputMap() {
    // Each keyboard key starts out as itself: the position is the key's code, and so is what it
    // holds.
    for (std::size_t k = 0; k < keys_.size(); ++k)
        keys_[k] = static_cast<PcKey>(k);
    for (int pad = 0; pad < padCount; ++pad) {
        for (int c = 0; c < padControlCount; ++c) {
            const auto control = static_cast<PadControl>(c);
            pads_[static_cast<std::size_t>(pad)][at(control)] = defaultPadKey(pad, control);
        }
    }
}

// A pad number outside the two gives PcKey::none, the same answer as an input mapped to nothing.
PcKey InputMap::map(const HostInput& input) const {
    if (input.kind == HostInput::Kind::key) return keys_[static_cast<std::size_t>(input.key)];
    if (input.pad < 0 || input.pad >= padCount) return PcKey::none;
    return pads_[static_cast<std::size_t>(input.pad)][at(input.control)];
}

// The tables are indexed by input, so one input has one key, while several inputs may share a key.
// A pad number out of range is ignored without a word.
void InputMap::set(const HostInput& input, PcKey key) {
    if (input.kind == HostInput::Kind::key) {
        keys_[static_cast<std::size_t>(input.key)] = key;
    } else if (input.pad >= 0 && input.pad < padCount) {
        pads_[static_cast<std::size_t>(input.pad)][at(input.control)] = key;
    }
}

std::vector<HostInput> InputMap::allInputs() {
    std::vector<HostInput> inputs;
    // Tries each of the 256 codes and keeps those with a name, so that every input returned can be
    // written by hostInputName. After them come the pads, 2 * 21 = 42 inputs.
    for (int k = 0; k < 256; ++k) {
        const auto key = static_cast<PcKey>(k);
        if (keyName(key)) inputs.push_back(HostInput::keyboard(key));
    }
    for (int pad = 0; pad < padCount; ++pad) {
        for (int c = 0; c < padControlCount; ++c)
            inputs.push_back(HostInput::padInput(pad, static_cast<PadControl>(c)));
    }
    return inputs;
}

std::optional<HostInput> hostInputByName(std::string_view name) {
    // Pad names go first; anything that is not one is then tried as a key.
    if (auto pad = padInputByName(name)) return pad;
    const auto chord = keyByName(name);
    // An input is a single key, so a name that stands for a key together with Shift is refused.
    if (!chord || chord->shift) return std::nullopt;
    return HostInput::keyboard(chord->key);
}

std::string hostInputName(const HostInput& input) {
    if (input.kind == HostInput::Kind::pad) return padInputName(input.pad, input.control);
    // A key without a name comes out as "?"; allInputs leaves such keys out.
    return keyName(input.key).value_or("?");
}

std::optional<PcKey> pcKeyByName(std::string_view name) {
    std::string upper(name);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    // NONE, in any letter case, turns an input off. It is tested before the key names, and the
    // upper-case copy serves only this test: keyByName gets the name as written.
    if (upper == "NONE") return PcKey::none;
    const auto chord = keyByName(name);
    if (!chord || chord->shift) return std::nullopt;
    return chord->key;
}

std::string pcKeyName(PcKey key) {
    // The counterpart of the test in pcKeyByName: a trigger with no key is written as
    // pad1.lefttrigger = NONE and reads back as PcKey::none.
    if (key == PcKey::none) return "NONE";
    return keyName(key).value_or("?");
}
