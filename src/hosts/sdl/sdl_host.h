// SPDX-License-Identifier: GPL-3.0-or-later
// The real PC for a player: a window, the keyboard, sound and the wall clock,
// through SDL2. The window opens only when the game enters its graphics mode.
#pragma once

#include <SDL.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "hosts/sdl/display_layout.h"
#include "hosts/sdl/sdl_pads.h"
#include "pc/host.h"
#include "services/input_map.h"
#include "services/posix_file_system.h"
#include "services/settings.h"
#include "services/speaker_synth.h"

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
    FileSystem& fileSystem() override { return files_; }

    // The disk the game's files are on, and where on it they are.
    PosixFileSystem& files() { return files_; }

    // Which PC key each of the player's keys (and pads) plays.
    void setInputMap(const InputMap& map) { inputMap_ = map; }
    // From any thread: the wait under way (or the next) ends at once with no
    // event, as when something outside the window needs the game's thread.
    void wake() const;
    // The window's title ("Velkards" unless set), now and when it opens.
    void setWindowTitle(std::string title);

    bool soundAvailable() const { return audio_ != 0; }
    // The sound device rests (paused) while the speaker is silent.
    bool soundPaused() const;
    bool displayOpen() const { return window_ != nullptr; }
    bool fullscreen() const { return fullscreen_; }
    // The SDL renderer that draws the window ("software", "opengl"...), or empty.
    const std::string& rendererName() const { return rendererName_; }

private:
    std::optional<HostEvent> translate(const SDL_Event& event);
    // A pad's event: the PC keys its controls press and let go, the first
    // returned, the rest queued.
    std::optional<HostEvent> translatePad(const SDL_Event& event);
    std::optional<HostEvent> takeQueued();
    void toggleFullscreen();
    bool coverScreen();
    void uncoverScreen();
    int windowScale() const;
    bool createRenderer();
    bool startRenderer(int index);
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
    std::string title_ = "Velkards";
    Uint32 wakeEvent_ = 0;  // SDL's event type for wake(); 0 until registered
    std::chrono::steady_clock::time_point started_;
    double startTimeOfDay_ = 0;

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
    std::array<bool, SDL_NUM_SCANCODES> swallowed_{};  // presses kept from the game
    // The PC key each key held went down as, for its release to match.
    std::array<PcKey, SDL_NUM_SCANCODES> pressedAs_{};

    // Measuring key-to-screen latency: key presses not yet followed by a frame.
    std::FILE* latencyLog_ = nullptr;
    std::vector<std::chrono::steady_clock::time_point> keysAwaitingFrame_;

    // Inputs: the map, the pads, who holds which PC key, and the events one
    // SDL event gave beyond the first (a pad unplugged lets go of all it held).
    InputMap inputMap_;
    SdlPads pads_;
    HeldKeys heldKeys_;
    std::vector<PadChange> padChanges_;
    std::deque<HostEvent> queued_;

    // Sound: the game thread hands tones over; synth_ is used only
    // by the audio callback, or with the device locked.
    SDL_AudioDeviceID audio_ = 0;
    int sampleRate_ = 48000;
    double latency_ = 0;  // the audio clock runs this far behind host time
    std::mutex handOver_;
    std::vector<Tone> pendingTones_;
    bool audioPaused_ = false;  // with handOver_ held
    SpeakerSynth synth_;
    double renderTime_ = 0;
    bool audioClockSet_ = false;

    PosixFileSystem files_;
};
