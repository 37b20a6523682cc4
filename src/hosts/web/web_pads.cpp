// SPDX-License-Identifier: GPL-3.0-or-later
#include "hosts/web/web_pads.h"

#include <utility>

namespace {

// Button numbers of the standard layout.
constexpr std::array<std::pair<int, PadControl>, 17> standardButtons{{
    {0, PadControl::a},
    {1, PadControl::b},
    {2, PadControl::x},
    {3, PadControl::y},
    {4, PadControl::leftShoulder},
    {5, PadControl::rightShoulder},
    {6, PadControl::leftTrigger},
    {7, PadControl::rightTrigger},
    {8, PadControl::back},
    {9, PadControl::start},
    {10, PadControl::leftStickPress},
    {11, PadControl::rightStickPress},
    {12, PadControl::up},
    {13, PadControl::down},
    {14, PadControl::left},
    {15, PadControl::right},
    {16, PadControl::guide},
}};

// The comparisons below include the threshold itself, so an axis at exactly 0.5 counts as pushed
// and one at 0.49 does not.
constexpr double stickThreshold = 0.5;

}  // namespace

// Compares `held` with the state remembered for this pad, so the same state passed twice gives no
// changes the second time. A pad number out of range gives none either and touches nothing.
std::vector<PadChange> PadTracker::update(int pad, PadButtons held) {
    std::vector<PadChange> changes;
    if (pad < 0 || pad >= padCount) return changes;
    PadButtons& before = held_[static_cast<std::size_t>(pad)];
    // A bit is 1 where the two states differ: before 0110 and held 0011 give 0101, so bit 2 was
    // let go and bit 0 pressed.
    const PadButtons changed = before ^ held;
    // Releases first: a pad whose stick swings from left to right lets go of
    // left before it presses right, as a player's thumb does.
    for (const bool down : {false, true}) {
        for (int c = 0; c < padControlCount; ++c) {
            const auto control = static_cast<PadControl>(c);
            if ((changed & padBit(control)) == 0) continue;
            // A changed bit that is set now is a press, one that is clear now a release; each is
            // reported in the pass that matches it.
            if (((held & padBit(control)) != 0) != down) continue;
            changes.push_back({HostInput::padInput(pad, control), down});
        }
    }
    before = held;
    return changes;
}

// Buttons and sticks are joined by OR in one mask: while the cross and the left stick both point
// left, letting go of one releases nothing.
PadButtons standardPadButtons(const std::vector<bool>& buttons, double stickX, double stickY,
                              double rightX, double rightY) {
    PadButtons held = 0;
    for (const auto& [number, control] : standardButtons) {
        // A pad may report fewer buttons than the layout has; the missing ones count as not
        // pressed.
        if (static_cast<std::size_t>(number) < buttons.size() &&
            buttons[static_cast<std::size_t>(number)]) {
            held |= padBit(control);
        }
    }
    if (stickX <= -stickThreshold) held |= padBit(PadControl::left);
    if (stickX >= stickThreshold) held |= padBit(PadControl::right);
    if (stickY <= -stickThreshold) held |= padBit(PadControl::up);
    if (stickY >= stickThreshold) held |= padBit(PadControl::down);
    if (rightX <= -stickThreshold) held |= padBit(PadControl::rightStickLeft);
    if (rightX >= stickThreshold) held |= padBit(PadControl::rightStickRight);
    if (rightY <= -stickThreshold) held |= padBit(PadControl::rightStickUp);
    if (rightY >= stickThreshold) held |= padBit(PadControl::rightStickDown);
    return held;
}
