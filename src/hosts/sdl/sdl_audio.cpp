// SPDX-License-Identifier: GPL-3.0-or-later
#include "hosts/sdl/sdl_audio.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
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

bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Whether SDL has a driver of that name (SDL 1.2's "pulse" and "dsound" too).
bool sdlHasAudioDriver(std::string_view name) {
    if (sameName(name, "pulse")) name = "pulseaudio";
    if (sameName(name, "dsound")) name = "directsound";
    for (int i = 0; i < SDL_GetNumAudioDrivers(); ++i) {
        if (const char* driver = SDL_GetAudioDriver(i); driver && sameName(name, driver)) {
            return true;
        }
    }
    return false;
}

// The drivers SDL_AUDIODRIVER asks for (one name, or several separated by
// commas), when SDL has none of them: SDL would only fail, later.
std::string unknownDriversAsked() {
    const char* asked = SDL_GetHint(SDL_HINT_AUDIODRIVER);
    if (asked == nullptr || *asked == '\0') return {};
    std::string_view names = asked;
    while (!names.empty()) {
        const std::size_t comma = names.find(',');
        if (sdlHasAudioDriver(names.substr(0, comma))) return {};
        if (comma == std::string_view::npos) break;
        names.remove_prefix(comma + 1);
    }
    return asked;
}

}  // namespace

SdlAudio::SdlAudio(SoundSettings sound, std::function<double()> hostNow)
    : hostNow_(std::move(hostNow)),
      sound_(sound),
      synth_({.sampleRate = wantedSampleRate,
              .volume = sound.volume / 100.0,
              .filter = sound.filter}) {}

SdlAudio::~SdlAudio() {
    close();
}

void SdlAudio::lookForSound() {
    if (ruledOut_ || opened_) return;
    if (!soundSystemMayExist()) {
        std::fprintf(stderr, "velkards: no sound device; playing silently\n");
        ruledOut_ = true;
        return;
    }
    if (const std::string unknown = unknownDriversAsked(); !unknown.empty()) {
        std::fprintf(stderr,
                     "velkards: no sound (Audio target '%s' not available); playing silently\n",
                     unknown.c_str());
        ruledOut_ = true;
    }
}

void SdlAudio::open() {
    lookForSound();
    if (ruledOut_ || opened_) return;
    opened_ = true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "velkards: no sound (%s); playing silently\n", SDL_GetError());
        failed_ = true;
    } else if (!openDevice()) {
        std::fprintf(stderr, "velkards: no sound (%s); playing silently\n", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        failed_ = true;
    }
    const std::lock_guard lock(handOver_);
    if (failed_) {
        pendingTones_.clear();
        return;
    }
    // The device opens paused and rests so until a tone comes; tones handed
    // over before it was open wake it at once.
    state_ = Device::resting;
    restingSince_ = std::chrono::steady_clock::now();
    wakeWanted_ = !pendingTones_.empty();
    keeper_ = std::thread([this] { keep(); });
}

bool SdlAudio::openDevice() {
    SDL_AudioSpec want{};
    want.freq = wantedSampleRate;
    want.format = AUDIO_F32SYS;
    want.channels = 1;
    want.samples = wantedBufferSamples;
    want.callback = &SdlAudio::callback;
    want.userdata = this;
    SDL_AudioSpec got{};
    // SDL converts to whatever the device needs, so the synth always sees this format.
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &got, 0);
    if (device == 0) return false;
    sampleRate_ = got.freq;
    // Tones are handed over as they start, so the audio clock runs two buffers
    // behind host time: every tone has arrived before its samples are made.
    latency_ = 2.0 * got.samples / got.freq + 0.005;
    device_ = device;
    return true;
}

void SdlAudio::close() {
    {
        const std::lock_guard lock(handOver_);
        keeperEnds_ = true;
    }
    keeperCall_.notify_all();
    if (keeper_.joinable()) keeper_.join();
    if (const SDL_AudioDeviceID device = device_.exchange(0); device != 0) {
        SDL_CloseAudioDevice(device);
    }
    const std::lock_guard lock(handOver_);
    state_ = Device::closed;
    pendingTones_.clear();
}

void SdlAudio::keep() {
    std::unique_lock lock(handOver_);
    for (;;) {
        if (keeperEnds_) return;
        if (wakeWanted_) {
            wakeWanted_ = false;
            if (state_ == Device::closed) {
                lock.unlock();
                const bool opened = openDevice();
                lock.lock();
                if (!opened) {
                    if (!std::exchange(reopenFailureSaid_, true)) {
                        std::fprintf(stderr,
                                     "velkards: the sound device cannot be opened again (%s); "
                                     "silent until it can\n",
                                     SDL_GetError());
                    }
                    pendingTones_.clear();
                    continue;
                }
                state_ = Device::resting;
            }
            if (state_ == Device::resting && !pendingTones_.empty()) {
                state_ = Device::playing;
                lock.unlock();
                SDL_PauseAudioDevice(device_, 0);
                lock.lock();
            }
            continue;
        }
        if (state_ == Device::resting) {
            const auto closeAt = restingSince_ + closeAfterSilence;
            if (std::chrono::steady_clock::now() < closeAt) {
                keeperCall_.wait_until(lock, closeAt);
                continue;
            }
            // The callback runs no more while paused: nothing else touches the
            // device now. A tone handed over meanwhile opens it again.
            state_ = Device::closed;
            lock.unlock();
            SDL_CloseAudioDevice(device_);
            device_ = 0;
            lock.lock();
            continue;
        }
        keeperCall_.wait(lock);
    }
}

void SdlAudio::start(const Tone& tone) {
    bool callKeeper = false;
    {
        const std::lock_guard lock(handOver_);
        if (ruledOut_ || failed_) return;
        pendingTones_.push_back(tone);
        if (state_ != Device::playing && opened_) {
            wakeWanted_ = true;
            callKeeper = true;
        }
    }
    // The keeper wakes the device within a millisecond or so (or opens it
    // again, which takes a few), well inside the latency the audio clock
    // keeps: the tone still starts on its sample.
    if (callKeeper) keeperCall_.notify_one();
}

bool SdlAudio::available() {
    open();
    return !ruledOut_ && !failed_;
}

bool SdlAudio::paused() const {
    const std::lock_guard lock(handOver_);
    return opened_ && !failed_ && state_ != Device::playing && pendingTones_.empty();
}

bool SdlAudio::deviceOpen() const {
    return device_ != 0;
}

void SdlAudio::stop() {
    const std::lock_guard lock(handOver_);
    pendingTones_.clear();
    // The next callback, within a buffer, silences the synth; while the device
    // rests there is nothing sounding to stop.
    if (state_ == Device::playing) stopWanted_ = true;
}

void SdlAudio::callback(void* self, Uint8* stream, int length) {
    static_cast<SdlAudio*>(self)->fill(reinterpret_cast<float*>(stream),
                                       length / static_cast<int>(sizeof(float)));
}

void SdlAudio::fill(float* out, int count) {
    // Where the first of the tones handed over now begins: the device may have
    // taken longer to wake than the audio clock's lead, and the tone must not
    // lose its beginning.
    double firstStart = hostNow_();
    {
        const std::lock_guard lock(handOver_);
        if (std::exchange(stopWanted_, false)) synth_.stop();
        if (!pendingTones_.empty()) firstStart = pendingTones_.front().start;
        for (const Tone& t : pendingTones_)
            synth_.add(t);
        pendingTones_.clear();
    }
    // The device's clock and the host's drift apart slowly and callbacks come
    // unevenly: ease towards host time, jump only when far off.
    const double expected = hostNow_() - latency_;
    if (!audioClockSet_) {
        renderTime_ = std::min(expected, firstStart);
        catchingUp_ = renderTime_ < expected;
        audioClockSet_ = true;
    } else if (std::abs(expected - renderTime_) > audioResyncSeconds &&
               !(catchingUp_ && renderTime_ < expected)) {
        renderTime_ = expected;
    } else {
        renderTime_ += 0.02 * (expected - renderTime_);
    }
    if (catchingUp_ && expected - renderTime_ < audioResyncSeconds) catchingUp_ = false;
    synth_.render(renderTime_, std::span(out, static_cast<std::size_t>(count)));
    renderTime_ += static_cast<double>(count) / sampleRate_;

    // Silence need not be made: once the last tone has died away the device
    // is paused (SDL plays silence and calls back no more) and the keeper
    // closes it after a while. The samples made so far still play out.
    if (synth_.silent()) {
        const std::lock_guard lock(handOver_);
        if (pendingTones_.empty() && state_ == Device::playing) {
            state_ = Device::resting;
            restingSince_ = std::chrono::steady_clock::now();
            audioClockSet_ = false;  // the clock is set anew on the first callback after
            SDL_PauseAudioDevice(device_, 1);
            keeperCall_.notify_one();
        }
    }
}
