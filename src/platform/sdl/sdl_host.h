// The real PC for a player: a window, the keyboard, sound and the wall clock,
// through SDL2. The window opens only when the game enters its graphics mode.
#pragma once

#include <SDL.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/host.h"
#include "platform/settings.h"
#include "platform/sdl/display_layout.h"
#include "platform/speaker_synth.h"

class SdlHost final : public Host {
public:
    explicit SdlHost(Settings settings);
    ~SdlHost() override;
    SdlHost(const SdlHost&) = delete;
    SdlHost& operator=(const SdlHost&) = delete;

    double now() override;
    HostEvent waitForEvent(double deadline, bool forInput) override;
    HostEvent pendingEvent() override;
    bool openDisplay() override;
    void closeDisplay() override;
    void present(const Frame& frame) override;
    void startTone(const Tone& tone) override;
    void stopSound() override;
    void writeTerminal(std::string_view line) override;

    bool soundAvailable() const { return audio_ != 0; }
    bool displayOpen() const { return window_ != nullptr; }
    bool fullscreen() const { return fullscreen_; }

private:
    std::optional<HostEvent> translate(const SDL_Event& event);
    void toggleFullscreen();
    bool coverScreen();
    void uncoverScreen();
    bool createRenderer();
    void destroyRenderer();
    // Draws the whole frame again, as after anything that may have spoiled the
    // window (exposed, resized, full screen switched, renderer made anew).
    void draw();
    // Draws rows [top, bottom) of the frame, or all of it when the window may
    // not still show the rest.
    void drawRows(int top, int bottom);
    bool fillTexture(int top, int bottom);
    void reportDisplayTrouble(const char* what);

    void logKeyLatencies();

    void openAudio();
    static void audioCallback(void* self, Uint8* stream, int length);
    void fillAudio(float* out, int count);

    Settings settings_;
    std::chrono::steady_clock::time_point started_;
    double startTimeOfDay_ = 0;

    bool videoStarted_ = false;
    bool videoAbandoned_ = false;  // the window was destroyed by another X client
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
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
    std::array<bool, SDL_NUM_SCANCODES> swallowed_{};  // presses kept from the game

    // Measuring key-to-screen latency: key presses not yet followed by a frame.
    std::FILE* latencyLog_ = nullptr;
    std::vector<std::chrono::steady_clock::time_point> keysAwaitingFrame_;

    // Sound: the game thread hands tones over; synth_ is used only
    // by the audio callback, or with the device locked.
    SDL_AudioDeviceID audio_ = 0;
    int sampleRate_ = 48000;
    double latency_ = 0;  // the audio clock runs this far behind host time
    std::mutex handOver_;
    std::vector<Tone> pendingTones_;
    SpeakerSynth synth_;
    double renderTime_ = 0;
    bool audioClockSet_ = false;
};
