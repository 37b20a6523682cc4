// SPDX-License-Identifier: GPL-3.0-or-later
// The PC speaker's queue rule: a tone waits for the one before it to end.
#pragma once

#include <cstdint>

// A duration of d clock ticks is sounded as round(22 d) / 22 ticks, halves to even.
int toneSteps(float d);       // round(22 d): the length in 1/22 ticks
double toneSeconds(float d);  // the sounded length in seconds

// Frequencies the speaker accepts: 0 (a rest) or 37-32767 Hz.
bool validToneFrequency(int f);

// The PIT divisor for a frequency, and the frequency the speaker really sounds.
int pitDivisor(int f);
double pitFrequencyOf(int f);
