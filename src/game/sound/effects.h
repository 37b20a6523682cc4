// SPDX-License-Identifier: GPL-3.0-or-later
// The game's 29 speaker effects, named by the moment they sound; the comment
// keeps each one's catalogue number (E01-E29). Each is a fixed sequence of tones
// (the two struck sounds and the round's start draw from the game's random
// generator) and returns when its last tone has been queued.
#pragma once

class Machine;

void startFailedSound(Machine& pc);       // E01: start-up failure
void exitSound(Machine& pc);              // E02: normal exit
void fileErrorSound(Machine& pc);         // E03: file error
void goOnSound(Machine& pc);              // E04: next help page, next round
void leaveSound(Machine& pc);             // E05: leaving a screen or a step of one
void commandSound(Machine& pc);           // E06: command key accepted
void cursorMovedSound(Machine& pc);       // E07: editor cursor moved
void wallToggledSound(Machine& pc);       // E08: editor wall toggled
void teleporterPlacedSound(Machine& pc);  // E09: editor teleporter placed
void nameTypedSound(Machine& pc);         // E10: file name typed
void drawSound(Machine& pc);              // E11: match drawn
void risingFanfare(Machine& pc);          // E12: match result, rising
void fallingFanfare(Machine& pc);         // E13: match result, falling
void timeUpSound(Machine& pc);            // E14: time up
void fighter1StruckSound(Machine& pc);    // E15: fighter 1 struck
void fighter2StruckSound(Machine& pc);    // E16: fighter 2 struck
void teleportSound(Machine& pc);          // E17: teleported
void bladeDropsSound(Machine& pc);        // E18: blade drops in front of an obstacle
void arenaAcceptedSound(Machine& pc);     // E19: both players accept the arena
void roundStartSound(Machine& pc);        // E20: round starts
void fighter1StepSound(Machine& pc);      // E21: fighter 1 steps
void fighter2StepSound(Machine& pc);      // E22: fighter 2 steps
void blade1BackSound(Machine& pc);        // E23: fighter 1 gets blade 1 back
void blade2BackSound(Machine& pc);        // E24: fighter 2 gets blade 2 back
void fighter1ThrowSound(Machine& pc);     // E25: fighter 1 throws
void fighter2ThrowSound(Machine& pc);     // E26: fighter 2 throws
void blade1FreeSound(Machine& pc);        // E27: blade 1 out of control
void blade2FreeSound(Machine& pc);        // E28: blade 2 out of control
void arenaRejectedSound(Machine& pc);     // E29: arena rejected
