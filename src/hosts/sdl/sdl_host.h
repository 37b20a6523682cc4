// SPDX-License-Identifier: GPL-3.0-or-later
// The real PC for a player: a window, the keyboard and pads, sound and the wall
// clock, through SDL2. The window opens only when the game enters its graphics
// mode. Three parts with one job each do the work: the display (the window and
// its picture), the input (keys and pads as the PC's keys) and the audio (the
// speaker on SDL's audio thread); the host starts SDL, keeps the clock, and
// hands each of SDL's events to the part it is for.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>

#include "hosts/sdl/key_latency_log.h"
#include "hosts/sdl/sdl_audio.h"
#include "hosts/sdl/sdl_display.h"
#include "hosts/sdl/sdl_input.h"
#include "hosts/sdl/x11_event_wait.h"
#include "pc/host.h"
#include "services/input_map.h"
#include "services/posix_file_system.h"
#include "services/settings.h"

class SdlHost final : public Host {
public:
    // The probes it serves: no-idle (poll instead of sleeping) and the latency log.
    explicit SdlHost(DisplaySettings display, SoundSettings sound = {},
                     const ProbeSettings& probes = {});
    ~SdlHost() override;
    SdlHost(const SdlHost&) = delete;
    SdlHost& operator=(const SdlHost&) = delete;

    double now() override;
    // Nothing on the desktop needs a turn at each timer tick: the window's
    // events, the pads and the sound device all wake the host themselves.
    bool sleepsThroughUnseenTicks() const override { return true; }
    HostEvent waitForEvent(double deadline, bool forInput) override;
    HostEvent pendingEvent() override;
    bool openDisplay() override;
    void closeDisplay() override;
    void present(const Frame& frame) override;
    void startTone(const Tone& tone) override;
    void stopSound() override { audio_.stop(); }
    void writeTerminal(std::string_view line) override;
    FileSystem& fileSystem() override { return files_; }

    // The disk the game's files are on, and where on it they are.
    PosixFileSystem& files() { return files_; }

    // Which PC key each of the player's keys (and pads) plays.
    void setInputMap(const InputMap& map) { input_.setMap(map); }
    // The pads' dead zone and which pad is whose.
    void setPads(const PadSettings& pads) { input_.setPads(pads); }
    // From any thread: the wait under way (or the next) ends at once with no
    // event, as when something outside the window needs the game's thread.
    void wake() const;
    // The window's title ("Velkards" unless set), now and when it opens.
    void setWindowTitle(std::string title) { display_.setTitle(std::move(title)); }

    // Whether tones can be heard; starts the sound now if it has not started.
    bool soundAvailable() { return audio_.available(); }
    // The sound device rests (paused, then closed) while the speaker is silent.
    bool soundPaused() const { return audio_.paused(); }
    bool soundDeviceOpen() const { return audio_.deviceOpen(); }
    bool displayOpen() const { return display_.isOpen(); }
    bool fullscreen() const { return display_.fullscreen(); }
    // The SDL renderer that draws the window ("software", "opengl"...), or empty.
    const std::string& rendererName() const { return display_.rendererName(); }

private:
    // What an SDL event means to the game, once the part it is for has seen it.
    std::optional<HostEvent> translate(const SDL_Event& event);
    // The next event SDL's queue holds, as last filled from the window system.
    std::optional<HostEvent> takeEvent();
    // Fills SDL's queue from the window system.
    void pumpEvents();
    // Sleeps for up to `ms`, or until the window system sends something or
    // the host is woken; gives what SDL's wait took, if it means anything.
    std::optional<HostEvent> sleepUntilEvent(int ms);
    // The sound and the pads, once the first frame is out (at the first wait).
    void startDevices();

    bool noIdle_;
    Uint32 wakeEvent_ = 0;  // SDL's event type for wake(); 0 until registered
    bool devicesStarted_ = false;
    double pumpedAt_ = 0;         // host time SDL's queue was last filled
    double completeAt_ = 0;       // host time SDL's queue last held all the window system sent
    bool queueMayHold_ = true;    // SDL's queue may hold events not yet taken
    bool requestsMaySit_ = true;  // SDL may have requests for X not yet sent
    std::chrono::steady_clock::time_point started_;
    double startTimeOfDay_ = 0;

    KeyLatencyLog latency_;
    SdlDisplay display_;
    SdlInput input_;
    SdlAudio audio_;
    X11EventWait x11Wait_;
    PosixFileSystem files_;
};
