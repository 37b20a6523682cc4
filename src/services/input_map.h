// SPDX-License-Identifier: GPL-3.0-or-later
// Which key of the emulated PC each host input stands for. By default every key
// is itself, the first pad plays player 1's keys, the second player 2's.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/pc_key.h"
#include "services/host_input.h"

class InputMap {
public:
    // The defaults: keys as themselves, the pads' controls as defaultPadKey.
    InputMap();

    // The PC key `input` stands for; PcKey::none when it stands for nothing.
    PcKey map(const HostInput& input) const;
    void set(const HostInput& input, PcKey key);

    // Every input the map knows: the named keys, then both pads' controls.
    static std::vector<HostInput> allInputs();

    friend bool operator==(const InputMap&, const InputMap&) = default;

private:
    std::array<PcKey, 256> keys_{};
    std::array<std::array<PcKey, padControlCount>, padCount> pads_{};
};

// What a pad's control plays unless the config file says otherwise: pad 1 (0)
// walks and fires as player 1 (E D S F, Tab), pad 2 as player 2 (keypad 8 5 4 6,
// keypad Enter); the other buttons reach every command of the menus (Y is P,
// X is X, left shoulder I, the right stick V G T A, Start Space, Back Esc,
// Guide Pause; on pad 1 only, B is S and the right shoulder E).
PcKey defaultPadKey(int pad, PadControl control);

// A host input by its name: a key as velkards-script names it (letters by the
// label on the key, every other key by its place on a US keyboard), or
// padN.control. Names typed with Shift ("!") name no key.
std::optional<HostInput> hostInputByName(std::string_view name);
std::string hostInputName(const HostInput& input);

// A PC key by the same names, or NONE for nothing.
std::optional<PcKey> pcKeyByName(std::string_view name);
std::string pcKeyName(PcKey key);
