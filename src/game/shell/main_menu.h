// SPDX-License-Identifier: GPL-3.0-or-later
// The main menu's intro tune, played on the menu's first showing in a run.
#pragma once

class Machine;

// Returns as its last tone starts, so that tone sounds on while the menu waits.
void playIntroTune(Machine& pc);
