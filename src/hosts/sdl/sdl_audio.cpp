// SPDX-License-Identifier: GPL-3.0-or-later
#include "hosts/sdl/sdl_audio.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <utility>

namespace {

constexpr int wantedSampleRate = 48000;
constexpr int wantedBufferSamples = 512;
// Beyond this the audio clock jumps back into line instead of easing there.
constexpr double audioResyncSeconds = 0.05;

// Whether any sound system could be there. Without one SDL would still try each
// driver in turn, and the sound library fills the terminal with complaints.
bool soundSystemMayExist() {
    namespace fs = std::filesystem;
    std::error_code error;
    if (std::getenv("SDL_AUDIODRIVER") != nullptr || std::getenv("PULSE_SERVER") != nullptr) {
        return true;
    }
    if (fs::exists("/dev/snd", error)) return true;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) {
        const fs::path dir = runtime;
        if (fs::exists(dir / "pulse" / "native", error) || fs::exists(dir / "pipewire-0", error)) {
            return true;
        }
    }
    return false;
}

}  // namespace

SdlAudio::SdlAudio(SoundSettings sound, std::function<double()> hostNow)
    : hostNow_(std::move(hostNow)),
      synth_({.sampleRate = wantedSampleRate,
              .volume = sound.volume / 100.0,
              .filter = sound.filter}) {}

SdlAudio::~SdlAudio() {
    close();
}

void SdlAudio::open() {
    if (!soundSystemMayExist()) {
        std::fprintf(stderr, "velkards: no sound device; playing silently\n");
        return;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "velkards: no sound (%s); playing silently\n", SDL_GetError());
        return;
    }
    SDL_AudioSpec want{};
    want.freq = wantedSampleRate;
    want.format = AUDIO_F32SYS;
    want.channels = 1;
    want.samples = wantedBufferSamples;
    want.callback = &SdlAudio::callback;
    want.userdata = this;
    SDL_AudioSpec got{};
    // SDL converts to whatever the device needs, so the synth always sees this format.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &got, 0);
    if (device_ == 0) {
        std::fprintf(stderr, "velkards: no sound (%s); playing silently\n", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    sampleRate_ = got.freq;
    // Tones are handed over as they start, so the audio clock runs two buffers
    // behind host time: every tone has arrived before its samples are made.
    latency_ = 2.0 * got.samples / got.freq + 0.005;
    // The device opens paused and stays so until the first tone.
    devicePaused_ = true;
}

void SdlAudio::close() {
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    device_ = 0;
}

void SdlAudio::start(const Tone& tone) {
    if (device_ == 0) return;
    bool resume = false;
    {
        const std::lock_guard lock(handOver_);
        pendingTones_.push_back(tone);
        resume = std::exchange(devicePaused_, false);
    }
    // The first callback comes within a buffer, well inside the latency the
    // audio clock keeps: the tone still starts on its sample.
    if (resume) SDL_PauseAudioDevice(device_, 0);
}

bool SdlAudio::paused() const {
    return device_ != 0 && SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_PAUSED;
}

void SdlAudio::stop() {
    if (device_ == 0) return;
    // With the device locked no callback is under way: the synth falls silent
    // before the next sample is made.
    SDL_LockAudioDevice(device_);
    {
        const std::lock_guard lock(handOver_);
        pendingTones_.clear();
    }
    synth_.stop();
    SDL_UnlockAudioDevice(device_);
}

void SdlAudio::callback(void* self, Uint8* stream, int length) {
    static_cast<SdlAudio*>(self)->fill(reinterpret_cast<float*>(stream),
                                       length / static_cast<int>(sizeof(float)));
}

void SdlAudio::fill(float* out, int count) {
    {
        const std::lock_guard lock(handOver_);
        for (const Tone& t : pendingTones_)
            synth_.add(t);
        pendingTones_.clear();
    }
    // The device's clock and the host's drift apart slowly and callbacks come
    // unevenly: ease towards host time, jump only when far off.
    const double expected = hostNow_() - latency_;
    if (!audioClockSet_ || std::abs(expected - renderTime_) > audioResyncSeconds) {
        renderTime_ = expected;
        audioClockSet_ = true;
    } else {
        renderTime_ += 0.02 * (expected - renderTime_);
    }
    synth_.render(renderTime_, std::span(out, static_cast<std::size_t>(count)));
    renderTime_ += static_cast<double>(count) / sampleRate_;

    // Silence need not be made: once the last tone has died away the device
    // is paused (SDL plays silence and calls back no more) until a tone comes.
    // The samples made so far still play out.
    if (synth_.silent()) {
        const std::lock_guard lock(handOver_);
        if (pendingTones_.empty()) {
            devicePaused_ = true;
            audioClockSet_ = false;  // the clock is set anew on the first callback after
            SDL_PauseAudioDevice(device_, 1);
        }
    }
}
