#include "platform/sdl/sdl_host.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <limits>
#include <span>
#include <thread>

#include "platform/palette.h"
#include "platform/sdl/display_layout.h"
#include "platform/sdl/sdl_keys.h"
#include "platform/sdl/terminal_text.h"

namespace {

constexpr int wantedSampleRate = 48000;
constexpr int wantedBufferSamples = 512;
// Beyond this the audio clock jumps back into line instead of easing there.
constexpr double audioResyncSeconds = 0.05;

// Local time of day in seconds, with the fraction of the current second.
double localSecondsSinceMidnight() {
    using namespace std::chrono;
    const auto wall = system_clock::now();
    const std::time_t t = system_clock::to_time_t(wall);
    std::tm local{};
    localtime_r(&t, &local);
    const double fraction = duration<double>(wall - system_clock::from_time_t(t)).count();
    return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec +
           std::clamp(fraction, 0.0, 0.999999);
}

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

std::uint32_t argb(const Rgb& c) {
    return 0xFF000000u | (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
}

}  // namespace

SdlHost::SdlHost(SdlSettings settings)
    : settings_(settings),
      started_(std::chrono::steady_clock::now()),
      startTimeOfDay_(localSecondsSinceMidnight()),
      synth_({.sampleRate = wantedSampleRate,
              .volume = settings.volume / 100.0,
              .filter = settings.filter}) {
    fullscreen_ = settings_.fullscreen;
    // A 320 x 200 picture needs no GPU, and a GL context costs a tenth of a
    // second at start-up; SDL_RENDER_DRIVER=opengl still picks one.
    if (std::getenv("SDL_RENDER_DRIVER") == nullptr) {
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    if (SDL_Init(0) != 0) std::fprintf(stderr, "velkards: SDL: %s\n", SDL_GetError());
    openAudio();
}

SdlHost::~SdlHost() {
    if (audio_ != 0) SDL_CloseAudioDevice(audio_);
    closeDisplay();
    SDL_Quit();
}

double SdlHost::now() {
    const std::chrono::duration<double> since = std::chrono::steady_clock::now() - started_;
    return startTimeOfDay_ + since.count();
}

// ---------------------------------------------------------------- events

HostEvent SdlHost::waitForEvent(double deadline, bool /*forInput*/) {
    for (;;) {
        SDL_Event event;
        if (videoStarted_) {
            while (SDL_PollEvent(&event)) {
                if (const auto e = translate(event)) return *e;
            }
        }
        const double remaining = deadline - now();
        if (remaining <= 0) return {};
        if (settings_.noIdle) continue;
        if (!videoStarted_) {
            // No window, so no key can come: only time passes.
            std::this_thread::sleep_for(std::chrono::duration<double>(remaining));
            return {};
        }
        // Round up: waking a little late is harmless, waking early only loops.
        const int ms = static_cast<int>(std::clamp(std::ceil(remaining * 1000.0), 1.0, 1000.0));
        if (SDL_WaitEventTimeout(&event, ms)) {
            if (const auto e = translate(event)) return *e;
        }
    }
}

// Whatever the window received while the game was busy, without waiting.
HostEvent SdlHost::pendingEvent() {
    if (!videoStarted_) return {};
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (const auto e = translate(event)) return *e;
    }
    return {};
}

std::optional<HostEvent> SdlHost::translate(const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT:
            return HostEvent{HostEvent::Type::quit, PcKey::none};
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
                case SDL_WINDOWEVENT_CLOSE:
                    return HostEvent{HostEvent::Type::quit, PcKey::none};
                case SDL_WINDOWEVENT_EXPOSED:
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                case SDL_WINDOWEVENT_RESTORED:
                    draw();
                    break;
                default:
                    break;
            }
            return std::nullopt;
        case SDL_KEYDOWN: {
            if (event.key.repeat) return std::nullopt;  // the PC repeats keys itself
            const SDL_Scancode code = event.key.keysym.scancode;
            if ((code == SDL_SCANCODE_RETURN || code == SDL_SCANCODE_KP_ENTER) &&
                (event.key.keysym.mod & KMOD_ALT)) {
                swallowed_[code] = true;
                toggleFullscreen();
                return std::nullopt;
            }
            const PcKey key = pcKeyOf(code);
            if (key == PcKey::none) return std::nullopt;
            return HostEvent{HostEvent::Type::keyDown, key};
        }
        case SDL_KEYUP: {
            const SDL_Scancode code = event.key.keysym.scancode;
            if (code >= 0 && code < SDL_NUM_SCANCODES && swallowed_[code]) {
                swallowed_[code] = false;
                return std::nullopt;
            }
            const PcKey key = pcKeyOf(code);
            if (key == PcKey::none) return std::nullopt;
            return HostEvent{HostEvent::Type::keyUp, key};
        }
        case SDL_RENDER_TARGETS_RESET:
            draw();
            return std::nullopt;
        case SDL_RENDER_DEVICE_RESET:
            destroyRenderer();
            createRenderer();
            draw();
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

// ---------------------------------------------------------------- display

bool SdlHost::openDisplay() {
    if (window_ != nullptr) return true;
    if (!videoStarted_) {
        // The game reads keys, never composed text: X need not parse its compose
        // table, a good part of the time the window takes to appear.
        setenv("XCOMPOSEFILE", "/dev/null", 0);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
        videoStarted_ = true;
    }
    int scale = settings_.scale;
    if (scale == 0) {
        SDL_DisplayMode desktop;
        scale = SDL_GetDesktopDisplayMode(0, &desktop) == 0
                    ? defaultScale(desktop.w, desktop.h, settings_.aspect)
                    : 2;
    }
    Uint32 flags = SDL_WINDOW_RESIZABLE;
    if (fullscreen_) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow("Velkards", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               screenWidth * scale, pictureHeight(settings_.aspect) * scale, flags);
    if (window_ == nullptr || !createRenderer()) {
        closeDisplay();
        return false;
    }
    SDL_ShowCursor(fullscreen_ ? SDL_DISABLE : SDL_ENABLE);
    troubleReported_ = false;
    haveFrame_ = false;
    return true;
}

void SdlHost::closeDisplay() {
    destroyRenderer();
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    window_ = nullptr;
    if (videoStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    videoStarted_ = false;
    swallowed_.fill(false);
}

bool SdlHost::createRenderer() {
    renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (renderer_ == nullptr) return false;
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                 screenWidth, screenHeight);
    if (texture_ == nullptr) {
        destroyRenderer();
        return false;
    }
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderPresent(renderer_);
    return true;
}

void SdlHost::destroyRenderer() {
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    texture_ = nullptr;
    renderer_ = nullptr;
}

void SdlHost::present(const Frame& frame) {
    frame_ = frame;
    haveFrame_ = true;
    draw();
}

void SdlHost::draw() {
    if (window_ == nullptr || !haveFrame_) return;
    // A renderer lost on the way (driver reset, failed earlier) is made again;
    // while that fails the game goes on without a picture.
    if (renderer_ == nullptr && !createRenderer()) {
        reportDisplayTrouble("cannot draw");
        return;
    }
    for (std::size_t i = 0; i < frame_.size(); ++i)
        pixels_[i] = argb(palette1[frame_[i] & 3]);
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(renderer_, &w, &h) != 0) {
        SDL_GetWindowSize(window_, &w, &h);
    }
    const PixelRect r = pictureRect(w, h, settings_.aspect);
    const SDL_Rect target{r.x, r.y, r.w, r.h};
    const bool ok = SDL_UpdateTexture(texture_, nullptr, pixels_.data(), screenWidth * 4) == 0 &&
                    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255) == 0 &&
                    SDL_RenderClear(renderer_) == 0 &&
                    SDL_RenderCopy(renderer_, texture_, nullptr, &target) == 0;
    if (!ok) {
        reportDisplayTrouble("drawing failed");
        destroyRenderer();
        return;
    }
    SDL_RenderPresent(renderer_);
}

void SdlHost::toggleFullscreen() {
    if (window_ == nullptr) return;
    const bool wanted = !fullscreen_;
    if (SDL_SetWindowFullscreen(window_,
                                wanted ? Uint32{SDL_WINDOW_FULLSCREEN_DESKTOP} : Uint32{0}) != 0) {
        reportDisplayTrouble("cannot switch full screen");
        return;
    }
    fullscreen_ = wanted;
    SDL_ShowCursor(fullscreen_ ? SDL_DISABLE : SDL_ENABLE);
    draw();
}

void SdlHost::reportDisplayTrouble(const char* what) {
    if (troubleReported_) return;
    troubleReported_ = true;
    std::fprintf(stderr, "velkards: display: %s: %s\n", what, SDL_GetError());
}

void SdlHost::writeTerminal(std::string_view line) {
    const std::string text = cp437ToUtf8(line) + "\n";
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

// ---------------------------------------------------------------- sound

void SdlHost::openAudio() {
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
    want.callback = &SdlHost::audioCallback;
    want.userdata = this;
    SDL_AudioSpec got{};
    // SDL converts to whatever the device needs, so the synth always sees this format.
    audio_ = SDL_OpenAudioDevice(nullptr, 0, &want, &got, 0);
    if (audio_ == 0) {
        std::fprintf(stderr, "velkards: no sound (%s); playing silently\n", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    sampleRate_ = got.freq;
    // Tones are handed over as they start, so the audio clock runs two buffers
    // behind host time: every tone has arrived before its samples are made.
    latency_ = 2.0 * got.samples / got.freq + 0.005;
    SDL_PauseAudioDevice(audio_, 0);
}

void SdlHost::startTone(const Tone& tone) {
    if (audio_ == 0) return;
    const std::lock_guard lock(handOver_);
    pendingTones_.push_back(tone);
}

void SdlHost::stopSound() {
    if (audio_ == 0) return;
    // With the device locked no callback is under way: the synth falls silent
    // before the next sample is made.
    SDL_LockAudioDevice(audio_);
    {
        const std::lock_guard lock(handOver_);
        pendingTones_.clear();
    }
    synth_.stop();
    SDL_UnlockAudioDevice(audio_);
}

void SdlHost::audioCallback(void* self, Uint8* stream, int length) {
    static_cast<SdlHost*>(self)->fillAudio(reinterpret_cast<float*>(stream),
                                           length / static_cast<int>(sizeof(float)));
}

void SdlHost::fillAudio(float* out, int count) {
    {
        const std::lock_guard lock(handOver_);
        for (const Tone& t : pendingTones_)
            synth_.add(t);
        pendingTones_.clear();
    }
    // The device's clock and the host's drift apart slowly and callbacks come
    // unevenly: ease towards host time, jump only when far off.
    const double expected = now() - latency_;
    if (!audioClockSet_ || std::abs(expected - renderTime_) > audioResyncSeconds) {
        renderTime_ = expected;
        audioClockSet_ = true;
    } else {
        renderTime_ += 0.02 * (expected - renderTime_);
    }
    synth_.render(renderTime_, std::span(out, static_cast<std::size_t>(count)));
    renderTime_ += static_cast<double>(count) / sampleRate_;
}
