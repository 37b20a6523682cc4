// SPDX-License-Identifier: GPL-3.0-or-later
// The PC speaker on the SDL host: the game's thread hands each tone over as it
// starts, and SDL's audio thread renders the speaker's timeline from them a
// little behind the host's clock, so that game timing never depends on audio
// buffer sizes. With no sound device the game plays silently and the same.
//
// A device SDL keeps open plays silence even while paused: its thread wakes for
// every buffer. So the device rests in two steps: paused as soon as the last
// tone has died away, closed once the speaker has been silent for a while, and
// opened again for the next tone. Opening and closing take milliseconds (SDL
// lets a closing device drain for two buffers), so a thread of its own, the
// keeper, does them and the game never waits for the device.
#pragma once

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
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

    // Says on stderr, at once, when there can be no sound here (no sound
    // system, or a driver SDL does not have); costs no time at start-up.
    void lookForSound();
    // Starts SDL's audio and opens the device, once SDL has started; without a
    // device, says so on stderr, and every tone is silent. Tones handed over
    // before are played then.
    void open();
    void close();

    void start(const Tone& tone);
    // A tone still sounding stops at once.
    void stop();

    // Whether tones can be heard; opens the sound first if it is not yet.
    bool available();
    // The speaker is silent and the device rests (paused or closed).
    bool paused() const;
    // The device is open (playing, or paused for a moment of silence).
    bool deviceOpen() const;

    // How long the speaker stays silent before the device is closed.
    static constexpr std::chrono::milliseconds closeAfterSilence{1000};

private:
    enum class Device : std::uint8_t { closed, resting, playing };

    static void callback(void* self, Uint8* stream, int length);
    void fill(float* out, int count);
    bool openDevice();
    // The keeper's loop: opens, wakes and closes the device as the tones ask.
    void keep();

    std::function<double()> hostNow_;
    SoundSettings sound_;
    bool ruledOut_ = false;  // no sound can be had here: said once, nothing tried
    bool opened_ = false;    // open() was called
    bool failed_ = false;    // no device could be opened
    std::atomic<SDL_AudioDeviceID> device_ = 0;
    int sampleRate_ = 48000;
    double latency_ = 0;  // the audio clock runs this far behind host time
    std::thread keeper_;

    // The game's thread hands tones over; synth_ is used only by the audio
    // callback, which never runs while the device is closed or paused.
    mutable std::mutex handOver_;
    std::condition_variable keeperCall_;
    std::vector<Tone> pendingTones_;
    bool stopWanted_ = false;  // a tone sounding is to stop
    bool wakeWanted_ = false;  // tones wait for the resting device
    bool keeperEnds_ = false;
    Device state_ = Device::closed;
    std::chrono::steady_clock::time_point restingSince_{};
    bool reopenFailureSaid_ = false;

    SpeakerSynth synth_;
    double renderTime_ = 0;
    bool audioClockSet_ = false;
    bool catchingUp_ = false;  // started behind the clock, to play a tone whole
};
