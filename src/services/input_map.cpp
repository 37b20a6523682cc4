// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/input_map.h"

#include <algorithm>
#include <cctype>

#include "services/key_names.h"

namespace {

constexpr std::array<std::string_view, padControlCount> padControlNames{
    "up",   "down",  "left",         "right",         "a", "b", "x", "y", "start",
    "back", "guide", "leftshoulder", "rightshoulder",
};

std::size_t at(PadControl control) {
    return static_cast<std::size_t>(control);
}

}  // namespace

std::optional<HostInput> padInputByName(std::string_view name) {
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower.size() < 6 || lower.compare(0, 3, "pad") != 0 || lower[4] != '.') return std::nullopt;
    if (lower[3] != '1' && lower[3] != '2') return std::nullopt;
    const int pad = lower[3] - '1';
    const std::string_view control = std::string_view(lower).substr(5);
    for (std::size_t c = 0; c < padControlNames.size(); ++c) {
        if (control == padControlNames[c]) {
            return HostInput::padInput(pad, static_cast<PadControl>(c));
        }
    }
    return std::nullopt;
}

std::string padInputName(int pad, PadControl control) {
    return "pad" + std::to_string(pad + 1) + "." + std::string(padControlNames[at(control)]);
}

InputMap::InputMap() {
    for (std::size_t k = 0; k < keys_.size(); ++k)
        keys_[k] = static_cast<PcKey>(k);
    struct PadKeys {
        PcKey up, down, left, right, fire;
    };
    constexpr std::array<PadKeys, padCount> players{{
        {PcKey::e, PcKey::d, PcKey::s, PcKey::f, PcKey::tab},
        {PcKey::keypad8, PcKey::keypad5, PcKey::keypad4, PcKey::keypad6, PcKey::keypadEnter},
    }};
    for (std::size_t p = 0; p < players.size(); ++p) {
        auto& pad = pads_[p];
        pad.fill(PcKey::none);
        pad[at(PadControl::up)] = players[p].up;
        pad[at(PadControl::down)] = players[p].down;
        pad[at(PadControl::left)] = players[p].left;
        pad[at(PadControl::right)] = players[p].right;
        pad[at(PadControl::a)] = players[p].fire;
        pad[at(PadControl::start)] = PcKey::space;
        pad[at(PadControl::back)] = PcKey::escape;
        pad[at(PadControl::guide)] = PcKey::pause;
    }
}

PcKey InputMap::map(const HostInput& input) const {
    if (input.kind == HostInput::Kind::key) return keys_[static_cast<std::size_t>(input.key)];
    if (input.pad < 0 || input.pad >= padCount) return PcKey::none;
    return pads_[static_cast<std::size_t>(input.pad)][at(input.control)];
}

void InputMap::set(const HostInput& input, PcKey key) {
    if (input.kind == HostInput::Kind::key) {
        keys_[static_cast<std::size_t>(input.key)] = key;
    } else if (input.pad >= 0 && input.pad < padCount) {
        pads_[static_cast<std::size_t>(input.pad)][at(input.control)] = key;
    }
}

std::vector<HostInput> InputMap::allInputs() {
    std::vector<HostInput> inputs;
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
    if (auto pad = padInputByName(name)) return pad;
    const auto chord = keyByName(name);
    if (!chord || chord->shift) return std::nullopt;
    return HostInput::keyboard(chord->key);
}

std::string hostInputName(const HostInput& input) {
    if (input.kind == HostInput::Kind::pad) return padInputName(input.pad, input.control);
    return keyName(input.key).value_or("?");
}

std::optional<PcKey> pcKeyByName(std::string_view name) {
    std::string upper(name);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (upper == "NONE") return PcKey::none;
    const auto chord = keyByName(name);
    if (!chord || chord->shift) return std::nullopt;
    return chord->key;
}

std::string pcKeyName(PcKey key) {
    if (key == PcKey::none) return "NONE";
    return keyName(key).value_or("?");
}
