// SPDX-License-Identifier: GPL-3.0-or-later
// Game pads of a browser page. The Gamepad API has no events for buttons, only
// the state of each pad when asked: the host asks at every wait and turns what
// changed into presses and releases of pad controls.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "services/host_input.h"

// One bit per PadControl (1 << control): what a pad holds right now.
using PadButtons = std::uint32_t;

inline constexpr PadButtons padBit(PadControl control) {
    return PadButtons{1} << static_cast<unsigned>(control);
}

struct PadChange {
    HostInput input;
    bool down = false;
};

class PadTracker {
public:
    // The state of pad `pad` (0 or 1) now; a pad that went away holds nothing.
    // Returns the controls pressed and released since the last update.
    std::vector<PadChange> update(int pad, PadButtons held);

private:
    std::array<PadButtons, padCount> held_{};
};

// A pad in the browser's standard layout: its buttons (pressed or not, in
// the standard order) and the sticks' axes (-1 to 1, down and right positive),
// made into controls. The left stick counts as the cross, the right one as
// its four ways, when pushed past half way.
PadButtons standardPadButtons(const std::vector<bool>& buttons, double stickX, double stickY,
                              double rightX = 0, double rightY = 0);
