// SPDX-License-Identifier: GPL-3.0-or-later
// What the screen shows while the machine stands paused: the frame dimmed, with
// PAUSA over it in the PC's own font. The game's screen memory is not touched.
#pragma once

#include "pc/host.h"

Frame pausedPicture(const Frame& frame);
