// SPDX-License-Identifier: GPL-3.0-or-later
// The PC speaker on the SDL host: the game's thread hands each tone over as it
// starts, and SDL's audio thread renders the speaker's timeline from them a
// little behind the host's clock, so that game timing never depends on audio
// buffer sizes. The device rests (paused) while the speaker is silent. With no
// sound device the game plays silently and the same.
#pragma once

#include <SDL.h>

#include <functional>
#include <mutex>
#include <vector>

#include "pc/host.h"
#include "services/settings.h"
#include "services/speaker_synth.h"

class SdlAudio {
public:
    // `hostNow` is the host's clock, read on the audio thread too.
    SdlAudio(SoundSettings sound, std::function<double()> hostNow);
    ~SdlAudio();
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    // Opens the sound device, once SDL has started; without one, says so on
    // stderr, and every tone is silent.
    void open();
    void close();

    void start(const Tone& tone);
    // A tone still sounding stops at once.
    void stop();

    bool available() const { return device_ != 0; }
    bool paused() const;

private:
    static void callback(void* self, Uint8* stream, int length);
    void fill(float* out, int count);

    std::function<double()> hostNow_;
    SDL_AudioDeviceID device_ = 0;
    int sampleRate_ = 48000;
    double latency_ = 0;  // the audio clock runs this far behind host time
    // The game's thread hands tones over; synth_ is used only by the audio
    // callback, or with the device locked.
    std::mutex handOver_;
    std::vector<Tone> pendingTones_;
    bool devicePaused_ = false;  // with handOver_ held
    SpeakerSynth synth_;
    double renderTime_ = 0;
    bool audioClockSet_ = false;
};
