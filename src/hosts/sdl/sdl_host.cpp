// SPDX-License-Identifier: GPL-3.0-or-later
#include "hosts/sdl/sdl_host.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "hosts/sdl/app_identity.h"
#include "hosts/sdl/display_layout.h"
#include "hosts/sdl/renderer_order.h"
#include "hosts/sdl/sdl_keys.h"
#include "hosts/sdl/terminal_text.h"
#include "hosts/sdl/window_icon.h"
#include "hosts/sdl/x11_full_screen.h"
#include "hosts/sdl/x11_window_watch.h"
#include "pc/palette.h"
#include "services/changed_rows.h"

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

// Without a session bus libdbus would try to start one (forking dbus-launch)
// when SDL starts: time spent before the window can open, for a game that
// needs nothing from the bus. A bus that is there is used as always.
void keepDbusFromStartingABus() {
    namespace fs = std::filesystem;
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr) return;
    std::error_code error;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        runtime != nullptr && fs::exists(fs::path(runtime) / "bus", error)) {
        return;
    }
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
}

// SDL's video drivers that draw where nobody can see.
bool showsNothing(std::string_view driver) {
    return driver == "offscreen" || driver == "dummy";
}

// Whether SDL_VIDEODRIVER (one name, or several separated by commas) names
// this driver: then the player wants it, picture or none.
bool videoDriverAsked(std::string_view driver) {
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if (asked == nullptr) return false;
    std::string_view names = asked;
    while (!names.empty()) {
        const std::size_t comma = names.find(',');
        const std::string_view name = names.substr(0, comma);
        if (name.size() == driver.size() &&
            std::equal(name.begin(), name.end(), driver.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) ==
                       std::tolower(static_cast<unsigned char>(b));
            })) {
            return true;
        }
        if (comma == std::string_view::npos) break;
        names.remove_prefix(comma + 1);
    }
    return false;
}

std::uint32_t argb(const Rgb& c) {
    return 0xFF000000u | (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
}

}  // namespace

SdlHost::SdlHost(Settings settings)
    : settings_(std::move(settings)),
      started_(std::chrono::steady_clock::now()),
      startTimeOfDay_(localSecondsSinceMidnight()),
      synth_({.sampleRate = wantedSampleRate,
              .volume = settings_.volume / 100.0,
              .filter = settings_.filter}) {
    fullscreen_ = settings_.fullscreen;
    for (std::size_t c = 0; c < colours_.size(); ++c)
        colours_[c] = argb(palette1[c]);
    // The software renderer draws straight into the window's own pixels, not
    // into a GPU texture standing in for them (the renderers are tried in turn
    // when the window opens).
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    keepDbusFromStartingABus();
    if (!settings_.latencyLog.empty()) {
        latencyLog_ = std::fopen(settings_.latencyLog.c_str(), "w");
        if (latencyLog_ == nullptr) {
            std::fprintf(stderr, "velkards: cannot write %s: %s\n", settings_.latencyLog.c_str(),
                         std::strerror(errno));
        }
    }
    nameWindowsAfterTheGame();
    if (SDL_Init(0) != 0) std::fprintf(stderr, "velkards: SDL: %s\n", SDL_GetError());
    // Events work without a window; a wake-up pushed before one opens waits in the queue.
    if (SDL_InitSubSystem(SDL_INIT_EVENTS) == 0) {
        const Uint32 type = SDL_RegisterEvents(1);
        if (type != static_cast<Uint32>(-1)) wakeEvent_ = type;
    }
    openAudio();
}

SdlHost::~SdlHost() {
    if (audio_ != 0) SDL_CloseAudioDevice(audio_);
    closeDisplay();
    pads_.stop();
    if (!videoAbandoned_) SDL_Quit();
    if (latencyLog_ != nullptr) std::fclose(latencyLog_);
}

double SdlHost::now() {
    const std::chrono::duration<double> since = std::chrono::steady_clock::now() - started_;
    return startTimeOfDay_ + since.count();
}

// ---------------------------------------------------------------- events

HostEvent SdlHost::waitForEvent(double deadline, bool /*forInput*/) {
    for (;;) {
        if (const auto e = takeQueued()) return *e;
        SDL_Event event;
        if (videoStarted_) {
            // Pads are looked for once the first frame is out: their start
            // costs a few milliseconds nobody need wait for.
            pads_.start();
            while (SDL_PollEvent(&event)) {
                if (wakeEvent_ != 0 && event.type == wakeEvent_) return {};
                if (const auto e = translate(event)) return *e;
            }
            if (windowDestroyed(window_)) return HostEvent{HostEvent::Type::quit, PcKey::none};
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
            if (wakeEvent_ != 0 && event.type == wakeEvent_) return {};
            if (const auto e = translate(event)) return *e;
        }
    }
}

void SdlHost::wake() const {
    if (wakeEvent_ == 0) return;
    SDL_Event event{};
    event.type = wakeEvent_;
    SDL_PushEvent(&event);
}

void SdlHost::setWindowTitle(std::string title) {
    title_ = std::move(title);
    if (window_ != nullptr) SDL_SetWindowTitle(window_, title_.c_str());
}

// Whatever the window received while the game was busy, without waiting.
HostEvent SdlHost::pendingEvent() {
    if (const auto e = takeQueued()) return *e;
    if (!videoStarted_) return {};
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (const auto e = translate(event)) return *e;
    }
    if (windowDestroyed(window_)) return HostEvent{HostEvent::Type::quit, PcKey::none};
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
            const PcKey key = inputMap_.map(HostInput::keyboard(hostKeyOf(event.key.keysym)));
            if (key == PcKey::none) return std::nullopt;
            if (code >= 0 && code < SDL_NUM_SCANCODES) pressedAs_[code] = key;
            if (!heldKeys_.press(key)) return std::nullopt;  // a pad holds it already
            if (latencyLog_ != nullptr)
                keysAwaitingFrame_.push_back(std::chrono::steady_clock::now());
            return HostEvent{HostEvent::Type::keyDown, key};
        }
        case SDL_KEYUP: {
            const SDL_Scancode code = event.key.keysym.scancode;
            if (code >= 0 && code < SDL_NUM_SCANCODES && swallowed_[code]) {
                swallowed_[code] = false;
                return std::nullopt;
            }
            PcKey key = PcKey::none;
            if (code >= 0 && code < SDL_NUM_SCANCODES && pressedAs_[code] != PcKey::none) {
                key = std::exchange(pressedAs_[code], PcKey::none);
            } else {
                key = inputMap_.map(HostInput::keyboard(hostKeyOf(event.key.keysym)));
            }
            if (key == PcKey::none || !heldKeys_.release(key)) return std::nullopt;
            return HostEvent{HostEvent::Type::keyUp, key};
        }
        case SDL_SYSWMEVENT:
            noteWindowSystemEvent(event.syswm.msg, window_);
            if (windowDestroyed(window_)) return HostEvent{HostEvent::Type::quit, PcKey::none};
            return std::nullopt;
        case SDL_RENDER_TARGETS_RESET:
            draw();
            return std::nullopt;
        case SDL_RENDER_DEVICE_RESET:
            destroyRenderer();
            createRenderer();
            draw();
            return std::nullopt;
        default:
            return translatePad(event);
    }
}

std::optional<HostEvent> SdlHost::translatePad(const SDL_Event& event) {
    padChanges_.clear();
    if (!pads_.handle(event, padChanges_)) return std::nullopt;
    for (const PadChange& change : padChanges_) {
        const PcKey key = inputMap_.map(change.input);
        if (key == PcKey::none) continue;
        if (change.down) {
            if (!heldKeys_.press(key)) continue;
            if (latencyLog_ != nullptr)
                keysAwaitingFrame_.push_back(std::chrono::steady_clock::now());
            queued_.push_back({HostEvent::Type::keyDown, key, change.input.isPadDirection()});
        } else if (heldKeys_.release(key)) {
            queued_.push_back({HostEvent::Type::keyUp, key});
        }
    }
    return takeQueued();
}

std::optional<HostEvent> SdlHost::takeQueued() {
    if (queued_.empty()) return std::nullopt;
    const HostEvent e = queued_.front();
    queued_.pop_front();
    return e;
}

// ---------------------------------------------------------------- display

bool SdlHost::openDisplay() {
    if (window_ != nullptr) return true;
    if (!videoStarted_) {
        // The game reads keys, never composed text: X need not parse its compose
        // table, a good part of the time the window takes to appear.
        setenv("XCOMPOSEFILE", "/dev/null", 0);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            std::fprintf(stderr, "velkards: display: %s\n", SDL_GetError());
            return false;
        }
        // With no display to reach, SDL falls back on a driver that shows
        // nothing: the game would run unseen, with no way to end it.
        const char* driver = SDL_GetCurrentVideoDriver();
        if (driver != nullptr && showsNothing(driver) && !videoDriverAsked(driver)) {
            std::fprintf(stderr,
                         "velkards: no display: neither DISPLAY nor WAYLAND_DISPLAY leads to "
                         "one (SDL found only its \"%s\" driver)\n",
                         driver);
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            return false;
        }
        videoStarted_ = true;
    }
    const int scale = windowScale();
    Uint32 flags = SDL_WINDOW_RESIZABLE;
    if (fullscreen_) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow(title_.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               screenWidth * scale, pictureHeight(settings_.aspect) * scale, flags);
    if (window_ == nullptr || !createRenderer()) {
        closeDisplay();
        return false;
    }
    setWindowIcon(window_);
    watchForWindowDestroyed(window_);
    if (fullscreen_ && !windowManagerDoesFullScreen(window_)) {
        // Made full screen by nobody: back to the size SDL was asked for, then
        // over the screen by the game's own means.
        SDL_SetWindowFullscreen(window_, 0);
        SDL_SetWindowSize(window_, screenWidth * scale, pictureHeight(settings_.aspect) * scale);
        fullscreen_ = coverScreen();
    }
    SDL_ShowCursor(fullscreen_ ? SDL_DISABLE : SDL_ENABLE);
    troubleReported_ = false;
    haveFrame_ = false;
    return true;
}

// The scale asked for, or the largest that fits most of the desktop; never one
// that makes the window larger than the desktop.
int SdlHost::windowScale() const {
    SDL_DisplayMode desktop{};
    const bool desktopKnown = SDL_GetDesktopDisplayMode(0, &desktop) == 0;
    if (settings_.scale == 0) {
        return desktopKnown ? defaultScale(desktop.w, desktop.h, settings_.aspect) : 2;
    }
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0 || usable.w <= 0 || usable.h <= 0) {
        if (!desktopKnown) return settings_.scale;
        usable = {0, 0, desktop.w, desktop.h};
    }
    const int fits = largestScale(usable.w, usable.h, settings_.aspect);
    if (settings_.scale <= fits) return settings_.scale;
    std::fprintf(stderr,
                 "velkards: scale %d makes the window larger than the desktop (%d x %d); "
                 "scale %d is used\n",
                 settings_.scale, usable.w, usable.h, fits);
    return fits;
}

void SdlHost::closeDisplay() {
    if (videoAbandoned_) return;
    if (windowDestroyed(window_)) {
        // Nothing of it can be freed without errors from X; the program is
        // ending, so SDL's video is left as it is.
        videoAbandoned_ = true;
        texture_ = nullptr;
        renderer_ = nullptr;
        window_ = nullptr;
        shown_ = false;
        swallowed_.fill(false);
        return;
    }
    destroyRenderer();
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    window_ = nullptr;
    coveringScreen_ = false;
    if (videoStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    videoStarted_ = false;
    swallowed_.fill(false);
}

// Each renderer in turn until one can show the picture: a backend may lack
// the window framebuffer the software renderer draws into, or the GPU an
// accelerated one needs.
bool SdlHost::createRenderer() {
    std::vector<std::string> drivers;
    for (int i = 0; i < SDL_GetNumRenderDrivers(); ++i) {
        SDL_RendererInfo info{};
        drivers.emplace_back(SDL_GetRenderDriverInfo(i, &info) == 0 ? info.name : "");
    }
    const char* asked = std::getenv("SDL_RENDER_DRIVER");
    std::string failures;
    for (const int index : rendererOrder(drivers, asked != nullptr ? asked : "")) {
        if (startRenderer(index)) return true;
        failures += (failures.empty() ? "" : "; ") + drivers[index] + ": " + SDL_GetError();
    }
    if (!rendererFailureReported_) {
        rendererFailureReported_ = true;
        std::fprintf(stderr, "velkards: display: no renderer can draw in the window (%s)\n",
                     failures.empty() ? "SDL has none" : failures.c_str());
    }
    return false;
}

bool SdlHost::startRenderer(int index) {
    renderer_ = SDL_CreateRenderer(window_, index, 0);
    if (renderer_ == nullptr) return false;
    SDL_RendererInfo info{};
    keepsPicture_ =
        SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    rendererName_ = info.name != nullptr ? info.name : "";
    shown_ = false;
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                 screenWidth, screenHeight);
    if (texture_ == nullptr || SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255) != 0 ||
        SDL_RenderClear(renderer_) != 0) {
        destroyRenderer();
        return false;
    }
    SDL_RenderPresent(renderer_);
    return true;
}

void SdlHost::destroyRenderer() {
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    texture_ = nullptr;
    renderer_ = nullptr;
    rendererName_.clear();
    shown_ = false;
}

void SdlHost::present(const Frame& frame) {
    RowBand band;
    if (shown_) {
        const auto changed = changedBand(frame_, frame);
        if (!changed) return;  // what the window shows already
        band = *changed;
    }
    frame_ = frame;
    haveFrame_ = true;
    drawRows(band.top, band.bottom);
    if (!keysAwaitingFrame_.empty()) logKeyLatencies();
}

// The game shows what a key did in the first frame after it: the time to it,
// one line per key, in milliseconds.
void SdlHost::logKeyLatencies() {
    const auto shown = std::chrono::steady_clock::now();
    for (const auto pressed : keysAwaitingFrame_) {
        std::fprintf(latencyLog_, "%.3f\n",
                     std::chrono::duration<double, std::milli>(shown - pressed).count());
    }
    std::fflush(latencyLog_);
    keysAwaitingFrame_.clear();
}

void SdlHost::draw() {
    shown_ = false;
    drawRows(0, screenHeight);
}

void SdlHost::drawRows(int top, int bottom) {
    if (window_ == nullptr || !haveFrame_) return;
    // A renderer lost on the way (driver reset, failed earlier) is made again;
    // while that fails the game goes on without a picture.
    if (renderer_ == nullptr && !createRenderer()) {
        reportDisplayTrouble("cannot draw");
        return;
    }
    int w = 0;
    int h = 0;
    if (SDL_GetRendererOutputSize(renderer_, &w, &h) != 0) {
        SDL_GetWindowSize(window_, &w, &h);
    }
    const PixelRect r = pictureRect(w, h, settings_.aspect);
    // The software renderer draws into the window's own pixels, which keep the
    // last picture; at a whole multiple a band of rows scales exactly as it
    // does within the whole frame. Otherwise the whole picture is drawn anew.
    const bool band = shown_ && keepsPicture_ && r == shownRect_ && r.w % screenWidth == 0 &&
                      r.h % screenHeight == 0;
    if (!band) {
        top = 0;
        bottom = screenHeight;
    }
    const int scale = r.h / screenHeight;
    const SDL_Rect source{0, top, screenWidth, bottom - top};
    const SDL_Rect target = band ? SDL_Rect{r.x, r.y + top * scale, r.w, (bottom - top) * scale}
                                 : SDL_Rect{r.x, r.y, r.w, r.h};
    const bool ok = fillTexture(top, bottom) &&
                    (band || (SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255) == 0 &&
                              SDL_RenderClear(renderer_) == 0)) &&
                    SDL_RenderCopy(renderer_, texture_, &source, &target) == 0;
    if (!ok) {
        reportDisplayTrouble("drawing failed");
        destroyRenderer();
        return;
    }
    SDL_RenderPresent(renderer_);
    shown_ = true;
    shownRect_ = r;
}

// The frame's colours straight into the texture: no picture of our own in
// between, which at start-up is memory the first frame need not wait for.
bool SdlHost::fillTexture(int top, int bottom) {
    const SDL_Rect rows{0, top, screenWidth, bottom - top};
    void* memory = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture_, &rows, &memory, &pitch) != 0) return false;
    auto* out = static_cast<std::uint8_t*>(memory);
    for (int y = top; y < bottom; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(out);
        const std::uint8_t* from = frame_.data() + static_cast<std::size_t>(y) * screenWidth;
        for (int x = 0; x < screenWidth; ++x)
            row[x] = colours_[from[x] & 3];
        out += pitch;
    }
    SDL_UnlockTexture(texture_);
    return true;
}

void SdlHost::toggleFullscreen() {
    if (window_ == nullptr) return;
    const bool wanted = !fullscreen_;
    bool switched = true;
    if (!wanted && coveringScreen_) {
        uncoverScreen();
    } else if (wanted && !windowManagerDoesFullScreen(window_)) {
        switched = coverScreen();
    } else {
        const Uint32 mode = wanted ? Uint32{SDL_WINDOW_FULLSCREEN_DESKTOP} : Uint32{0};
        switched = SDL_SetWindowFullscreen(window_, mode) == 0;
    }
    if (!switched) {
        reportDisplayTrouble("cannot switch full screen");
        return;
    }
    fullscreen_ = wanted;
    SDL_ShowCursor(fullscreen_ ? SDL_DISABLE : SDL_ENABLE);
    draw();
}

// Full screen with no window manager to ask: the window itself is laid over
// the whole screen, which without a manager has no frame to hide.
bool SdlHost::coverScreen() {
    SDL_Rect screen{};
    const int display = SDL_GetWindowDisplayIndex(window_);
    if (display < 0 || SDL_GetDisplayBounds(display, &screen) != 0) return false;
    SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
    SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
    SDL_SetWindowPosition(window_, screen.x, screen.y);
    SDL_SetWindowSize(window_, screen.w, screen.h);
    coveringScreen_ = true;
    return true;
}

void SdlHost::uncoverScreen() {
    SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
    SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
    coveringScreen_ = false;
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
    // The device opens paused and stays so until the first tone.
    audioPaused_ = true;
}

void SdlHost::startTone(const Tone& tone) {
    if (audio_ == 0) return;
    bool resume = false;
    {
        const std::lock_guard lock(handOver_);
        pendingTones_.push_back(tone);
        resume = std::exchange(audioPaused_, false);
    }
    // The first callback comes within a buffer, well inside the latency the
    // audio clock keeps: the tone still starts on its sample.
    if (resume) SDL_PauseAudioDevice(audio_, 0);
}

bool SdlHost::soundPaused() const {
    return audio_ != 0 && SDL_GetAudioDeviceStatus(audio_) == SDL_AUDIO_PAUSED;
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

    // Silence need not be made: once the last tone has died away the device
    // is paused (SDL plays silence and calls back no more) until a tone comes.
    // The samples made so far still play out.
    if (synth_.silent()) {
        const std::lock_guard lock(handOver_);
        if (pendingTones_.empty()) {
            audioPaused_ = true;
            audioClockSet_ = false;  // the clock is set anew on the first callback after
            SDL_PauseAudioDevice(audio_, 1);
        }
    }
}
