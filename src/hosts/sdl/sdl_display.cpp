// SPDX-License-Identifier: GPL-3.0-or-later
#include "hosts/sdl/sdl_display.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

#include "hosts/sdl/renderer_order.h"
#include "hosts/sdl/window_icon.h"
#include "hosts/sdl/x11_full_screen.h"
#include "hosts/sdl/x11_window_watch.h"
#include "pc/palette.h"
#include "services/changed_rows.h"

namespace {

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

SdlDisplay::SdlDisplay(DisplaySettings settings)
    : settings_(settings), fullscreen_(settings.fullscreen) {
    for (std::size_t c = 0; c < colours_.size(); ++c)
        colours_[c] = argb(palette1[c]);
}

bool SdlDisplay::destroyed() const {
    return windowDestroyed(window_);
}

void SdlDisplay::setTitle(std::string title) {
    title_ = std::move(title);
    if (window_ != nullptr) SDL_SetWindowTitle(window_, title_.c_str());
}

void SdlDisplay::noteSystemEvent(const SDL_SysWMmsg* message) {
    noteWindowSystemEvent(message, window_);
}

bool SdlDisplay::open() {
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
        close();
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
int SdlDisplay::windowScale() const {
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

void SdlDisplay::close() {
    if (videoAbandoned_) return;
    if (windowDestroyed(window_)) {
        // Nothing of it can be freed without errors from X; the program is
        // ending, so SDL's video is left as it is.
        videoAbandoned_ = true;
        texture_ = nullptr;
        renderer_ = nullptr;
        window_ = nullptr;
        shown_ = false;
        return;
    }
    destroyRenderer();
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    window_ = nullptr;
    coveringScreen_ = false;
    if (videoStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    videoStarted_ = false;
}

// Each renderer in turn until one can show the picture: a backend may lack
// the window framebuffer the software renderer draws into, or the GPU an
// accelerated one needs.
bool SdlDisplay::createRenderer() {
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

bool SdlDisplay::startRenderer(int index) {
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
    return true;
}

void SdlDisplay::destroyRenderer() {
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    texture_ = nullptr;
    renderer_ = nullptr;
    rendererName_.clear();
    shown_ = false;
}

void SdlDisplay::remakeRenderer() {
    destroyRenderer();
    createRenderer();
    redraw();
}

bool SdlDisplay::show(const Frame& frame) {
    RowBand band;
    if (shown_) {
        const auto changed = changedBand(frame_, frame);
        if (!changed) return false;  // what the window shows already
        band = *changed;
    }
    frame_ = frame;
    haveFrame_ = true;
    drawRows(band.top, band.bottom);
    return true;
}

void SdlDisplay::redraw() {
    shown_ = false;
    drawRows(0, screenHeight);
}

void SdlDisplay::drawRows(int top, int bottom) {
    if (window_ == nullptr || !haveFrame_) return;
    // A renderer lost on the way (driver reset, failed earlier) is made again;
    // while that fails the game goes on without a picture.
    if (renderer_ == nullptr && !createRenderer()) {
        reportTrouble("cannot draw");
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
        reportTrouble("drawing failed");
        destroyRenderer();
        return;
    }
    SDL_RenderPresent(renderer_);
    shown_ = true;
    shownRect_ = r;
}

// The frame's colours straight into the texture: no picture of our own in
// between, which at start-up is memory the first frame need not wait for.
bool SdlDisplay::fillTexture(int top, int bottom) {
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

void SdlDisplay::toggleFullscreen() {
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
        reportTrouble("cannot switch full screen");
        return;
    }
    fullscreen_ = wanted;
    SDL_ShowCursor(fullscreen_ ? SDL_DISABLE : SDL_ENABLE);
    redraw();
}

// Full screen with no window manager to ask: the window itself is laid over
// the whole screen, which without a manager has no frame to hide.
bool SdlDisplay::coverScreen() {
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

void SdlDisplay::uncoverScreen() {
    SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
    SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
    coveringScreen_ = false;
}

void SdlDisplay::reportTrouble(const char* what) {
    if (troubleReported_) return;
    troubleReported_ = true;
    std::fprintf(stderr, "velkards: display: %s: %s\n", what, SDL_GetError());
}
