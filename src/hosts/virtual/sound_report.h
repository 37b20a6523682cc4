// SPDX-License-Identifier: GPL-3.0-or-later
// The speaker's output written down: as a list of tones in timer ticks, and as
// the sound itself in a WAV file.
#pragma once

#include <filesystem>
#include <span>
#include <string>

#include "pc/host.h"
#include "pc/result.h"

// One line a tone: START_TICKS FREQUENCY DURATION_TICKS, START counted from
// `origin` (host seconds), both times in ticks with 3 decimals.
std::string toneList(std::span<const Tone> tones, double origin);

// Writes the speaker from `origin` to `end` as 48 kHz mono 16-bit PCM; a
// failure says why. A tone is cut where the sound was stopped (`stops`) and at
// `end`.
Result<void> writeWav(std::span<const Tone> tones, std::span<const double> stops, double origin,
                      double end, const std::filesystem::path& path);
