// SPDX-License-Identifier: GPL-3.0-or-later
// The game's window on the SDL host: opened when the game enters its graphics
// mode (starting SDL's video then), the 320 x 200 frame drawn into it at a
// whole scale or stretched to 4:3, full screen at the start or by Alt+Enter,
// and drawn again whenever the window may have lost its picture.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <string>

#include "hosts/sdl/display_layout.h"
#include "pc/host.h"
#include "services/settings.h"

class SdlDisplay {
public:
    explicit SdlDisplay(DisplaySettings settings);
    SdlDisplay(const SdlDisplay&) = delete;
    SdlDisplay& operator=(const SdlDisplay&) = delete;

    // Starts SDL's video the first time. False, said on stderr, when there is
    // no display to show the window on.
    bool open();
    void close();
    bool isOpen() const { return window_ != nullptr; }
    SDL_Window* window() const { return window_; }
    // SDL's video runs, so the window's events (and the keyboard's) come.
    bool videoStarted() const { return videoStarted_; }
    // Another X client destroyed the window: nothing of it may be touched again,
    // SDL's video is to be left as it is.
    bool destroyed() const;
    bool abandoned() const { return videoAbandoned_; }

    // Shows `frame`, drawing only the rows that changed where the window
    // keeps its picture. False when the window shows that frame already.
    bool show(const Frame& frame);
    // Draws the whole frame again, as after anything that may have spoiled the
    // window (exposed, resized, full screen switched, render targets reset).
    void redraw();
    // The renderer was lost with its device: made anew, and the frame drawn.
    void remakeRenderer();
    void toggleFullscreen();
    // The window's title, now and when it opens.
    void setTitle(std::string title);
    // What SDL passes on from the window system (the X window destroyed).
    void noteSystemEvent(const SDL_SysWMmsg* message);

    bool fullscreen() const { return fullscreen_; }
    // The SDL renderer that draws the window ("software", "opengl"...), or empty.
    const std::string& rendererName() const { return rendererName_; }

private:
    bool coverScreen();
    void uncoverScreen();
    int windowScale() const;
    bool createRenderer();
    bool startRenderer(int index);
    void destroyRenderer();
    // Draws rows [top, bottom) of the frame, or all of it when the window may
    // not still show the rest.
    void drawRows(int top, int bottom);
    bool fillTexture(int top, int bottom);
    void reportTrouble(const char* what);

    DisplaySettings settings_;
    std::string title_ = "Velkards";
    bool videoStarted_ = false;
    bool videoAbandoned_ = false;  // the window was destroyed by another X client
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    std::string rendererName_;
    bool rendererFailureReported_ = false;
    bool fullscreen_ = false;
    bool coveringScreen_ = false;  // full screen without a window manager
    SDL_Rect windowed_{};          // where the window was before it covered the screen
    bool troubleReported_ = false;
    bool haveFrame_ = false;
    Frame frame_{};
    std::array<std::uint32_t, 4> colours_{};  // the palette as the texture holds it
    bool keepsPicture_ = false;  // the renderer draws into pixels that stay between frames
    bool shown_ = false;         // the window shows frame_ in shownRect_
    PixelRect shownRect_{};
};
