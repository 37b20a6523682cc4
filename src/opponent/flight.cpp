// SPDX-License-Identifier: GPL-3.0-or-later
#include "opponent/flight.h"

#include <cmath>

namespace computer {

// Brings a blade's last sighting up to the present by replaying the steps it has had time for, and
// lists the empty cells in front of a blade. Both work on the scene as last seen.
Flight flightNow(const Scene& scene, const BladeTrack& blade, double now_s, double step_s,
                 const std::function<Step(double)>& headingAt) {
    Flight flight;
    if (!blade.cell) return flight;
    flight.cell = *blade.cell;
    flight.heading = blade.heading;
    const double since = std::max(0.0, now_s - blade.seenAt_s);
    // With a step of 0.1 s and a sighting 0.25 s old, two steps are replayed and the next is due
    // 0.3 s after the sighting.
    const int stepsTaken = static_cast<int>(std::floor(since / step_s));
    flight.nextStep_s = blade.seenAt_s + (stepsTaken + 1) * step_s;
    for (int i = 1; i <= stepsTaken; ++i) {
        const Step heading = headingAt(blade.seenAt_s + i * step_s);
        if (heading == noStep) break;
        const Cell next = flight.cell + heading;
        if (!scene.empty(next)) {
            // The cell and heading stay those of the last step that succeeded.
            flight.stopped = true;
            break;
        }
        flight.cell = next;
        flight.heading = heading;
    }
    return flight;
}

std::vector<Cell> cellsAhead(const Scene& scene, Cell from, Step heading) {
    std::vector<Cell> cells;
    if (heading == noStep) return cells;
    // Only a cell that is not empty ends this loop, so scene.empty must turn false somewhere along
    // the line.
    for (Cell c = from + heading; scene.empty(c); c = c + heading)
        cells.push_back(c);
    return cells;
}

}  // namespace computer
