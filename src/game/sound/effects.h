// SPDX-License-Identifier: GPL-3.0-or-later
// The game's 29 speaker effects. Each is a fixed sequence of tones (E15, E16 and
// E20 draw from the game's random generator) and returns when its last tone has
// been queued.
#pragma once

class Machine;

void E01(Machine& pc);  // start-up failure
void E02(Machine& pc);  // normal exit
void E03(Machine& pc);  // file error
void E04(Machine& pc);  // next help page, next round
void E05(Machine& pc);  // leaving a screen or a step of one
void E06(Machine& pc);  // command key accepted
void E07(Machine& pc);  // editor cursor moved
void E08(Machine& pc);  // editor wall toggled
void E09(Machine& pc);  // editor teleporter placed
void E10(Machine& pc);  // file name typed
void E11(Machine& pc);  // match drawn
void E12(Machine& pc);  // match result, rising
void E13(Machine& pc);  // match result, falling
void E14(Machine& pc);  // time up
void E15(Machine& pc);  // fighter 1 struck
void E16(Machine& pc);  // fighter 2 struck
void E17(Machine& pc);  // teleported
void E18(Machine& pc);  // blade drops in front of an obstacle
void E19(Machine& pc);  // both players accept the arena
void E20(Machine& pc);  // round starts
void E21(Machine& pc);  // fighter 1 steps
void E22(Machine& pc);  // fighter 2 steps
void E23(Machine& pc);  // fighter 1 gets blade 1 back
void E24(Machine& pc);  // fighter 2 gets blade 2 back
void E25(Machine& pc);  // fighter 1 throws
void E26(Machine& pc);  // fighter 2 throws
void E27(Machine& pc);  // blade 1 out of control
void E28(Machine& pc);  // blade 2 out of control
void E29(Machine& pc);  // arena rejected
