// SPDX-License-Identifier: GPL-3.0-or-later
// Which rows of the screen changed between two frames. The game marks the
// screen changed whenever it draws, also when it draws the same again (a round
// redraws both fighters on every pass), so every host that shows or sends
// frames looks at the pixels themselves: only rows that really differ are
// drawn or sent, and an unchanged frame not at all.
#pragma once

#include <optional>

#include "pc/host.h"

// Whether pixel row `y` differs between the two frames.
bool rowDiffers(const Frame& before, const Frame& after, int y);

// The rows from the first that differs to the last that does, `bottom` one past
// it; nothing when the frames are the same.
struct RowBand {
    int top = 0;
    int bottom = screenHeight;
};
std::optional<RowBand> changedBand(const Frame& before, const Frame& after);
