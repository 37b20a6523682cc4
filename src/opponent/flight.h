// SPDX-License-Identifier: GPL-3.0-or-later
// Where a flying blade is by now, though the last look is a reaction time old:
// it has gone on stepping since, one cell each blade step, until something
// stopped it.
#pragma once

#include <functional>
#include <vector>

#include "opponent/tracker.h"

namespace computer {

struct Flight {
    Cell cell;              // where it is now
    Step heading{};         // the way it went last
    bool stopped = false;   // it has struck something (or reached a teleporter) since
    double nextStep_s = 0;  // when it steps next
};

// `headingAt` gives the way the blade steps at a moment (its owner's facing
// for a guided blade). Anything but an empty cell stops it.
Flight flightNow(const Scene& scene, const BladeTrack& blade, double now_s, double step_s,
                 const std::function<Step(double)>& headingAt);

// The cells ahead of a blade at `from` flying `heading`, up to (not counting)
// the first that stops it: a wall, a blade, a teleporter, a fighter.
std::vector<Cell> cellsAhead(const Scene& scene, Cell from, Step heading);

}  // namespace computer
