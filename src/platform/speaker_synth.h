// Turns the speaker's tone timeline into audio: a band-limited square wave at the
// frequency the PC's timer really produces, through a filter that sounds like a
// small speaker. Used by the SDL host and by the script runner's WAV output.
#pragma once

#include <deque>
#include <span>

#include "platform/host.h"

class SpeakerSynth {
public:
    struct Settings {
        int sampleRate = 48000;
        double volume = 0.25;  // 0-1
        bool filter = true;    // speaker-like high-pass ~120 Hz and low-pass ~4.5 kHz
    };

    explicit SpeakerSynth(Settings settings);

    void add(const Tone& tone);  // tones come in time order and never overlap
    void stopAt(double t);       // silence from host time t on (program end)

    // Fills `out` with the samples for host time [t0, t0 + out.size() / rate).
    // Successive calls continue where the last one ended.
    void render(double t0, std::span<float> out);

private:
    Settings settings_;
    std::deque<Tone> tones_;
    double stopTime_;
    double phase_ = 0;
    double highPassState_ = 0;
    double highPassInput_ = 0;
    double lowPassState_ = 0;
};
