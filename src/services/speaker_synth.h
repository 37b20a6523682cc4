// SPDX-License-Identifier: GPL-3.0-or-later
// Turns the speaker's tone timeline into audio: a band-limited square wave at the
// frequency the PC's timer really produces, through a filter that sounds like a
// small speaker. Used by the SDL host and by the script runner's WAV output.
#pragma once

#include <deque>
#include <span>

#include "pc/host.h"

class SpeakerSynth {
public:
    struct Settings {
        int sampleRate = 48000;
        double volume = 0.25;  // 0-1; at 1 the loudest tone still peaks below full scale
        bool filter = true;    // speaker-like high-pass ~120 Hz and low-pass ~4.5 kHz
    };

    explicit SpeakerSynth(Settings settings);

    void add(const Tone& tone);  // tones come in time order and never overlap
    void stopAt(double t);       // silence from host time t on (program end)
    void stop();                 // silence from the next sample on, whatever its time

    // Fills `out` with the samples for host time [t0, t0 + out.size() / rate).
    // Successive calls continue where the last one ended; a caller that follows
    // another clock may move t0 a little, which shifts only where tones begin and
    // end, never the wave itself.
    void render(double t0, std::span<float> out);

    // Nothing queued and nothing left of the last tone: every sample from here
    // on is 0 until a tone is added.
    bool silent() const;

    const Settings& settings() const { return settings_; }

private:
    float nextSample(double t);
    double square(double frequency);

    Settings settings_;
    double level_ = 0;  // what the wave is multiplied by, from the volume
    std::deque<Tone> tones_;
    double stopTime_;
    double phase_ = 0;      // of the wave, in periods, 0-1
    double frequency_ = 0;  // of the wave sounding (or fading out), Hz
    double gate_ = 0;       // 0-1: a short fade at the start and end of each tone
    // One-pole high-pass, then a two-pole (Butterworth) low-pass.
    double highPassCoefficient_ = 0;
    double highPassState_ = 0;
    double highPassInput_ = 0;
    double lowPassB0_ = 0, lowPassB1_ = 0, lowPassB2_ = 0, lowPassA1_ = 0, lowPassA2_ = 0;
    double lowPassZ1_ = 0, lowPassZ2_ = 0;
};
