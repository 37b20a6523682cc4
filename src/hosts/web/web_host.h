// SPDX-License-Identifier: GPL-3.0-or-later
// The PC for a player in a browser page: the page's keys and pads, a canvas,
// Web Audio and the page's clock. The game runs on the page's one thread; every
// wait of the game hands the page back to the browser until the deadline or the
// next key, whichever is first.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "hosts/web/web_file_system.h"
#include "hosts/web/web_pads.h"
#include "pc/host.h"
#include "services/input_map.h"
#include "services/settings.h"
#include "services/speaker_synth.h"

class WebHost final : public Host {
public:
    // The player's key map and sound: the page takes no other part of the settings.
    WebHost(InputMap inputMap, SoundSettings sound);
    WebHost(const WebHost&) = delete;
    WebHost& operator=(const WebHost&) = delete;

    double now() override;
    // A page woken 18.2 times a second costs the browser more than the game.
    bool sleepsThroughUnseenTicks() const override { return true; }
    HostEvent waitForEvent(double deadline, bool forInput) override;
    HostEvent pendingEvent() override;
    bool openDisplay() override;
    void closeDisplay() override;
    void present(const Frame& frame) override;
    void startTone(const Tone& tone) override;
    void stopSound() override;
    void writeTerminal(std::string_view line) override;
    FileSystem& fileSystem() override { return files_; }

    // From the page's event handlers.
    void domKey(std::string_view code, std::string_view key, bool down);
    // A control of an on-screen pad pressed or let go: the same input as a
    // game pad's, mapped and repeating as a pad's does.
    void touchPad(int pad, PadControl control, bool down);
    void releaseAllKeys();  // the page lost the focus: nothing stays held
    // The page went out of sight: the game stops as with the Pause key, unless
    // it already stands paused (a second Pause would let it go on).
    void pageHidden(bool alreadyPaused);

    // From the page's audio: sound may play from now on, at this rate.
    void startAudio(int sampleRate);
    // The next `count` samples; the pointer stays valid until the next call.
    const float* renderAudio(int count);
    // Whether the page's audio may rest: the speaker has been silent for
    // seconds. Once it may, the next samples asked for start the clock anew.
    bool audioMayRest();

private:
    void queue(HostEvent event) { events_.push_back(event); }
    void pollPads();

    InputMap inputMap_;
    SoundSettings sound_;
    double startTimeOfDay_ = 0;
    double startMs_ = 0;

    std::deque<HostEvent> events_;
    std::map<std::string, PcKey, std::less<>> heldByCode_;  // what each held key pressed
    PadTracker pads_;
    std::array<PadButtons, padCount> touchHeld_{};  // what the on-screen pads hold

    bool displayOpen_ = false;
    bool shown_ = false;
    Frame frame_{};
    std::array<std::uint32_t, screenWidth * screenHeight> pixels_{};  // RGBA, as a canvas wants

    std::optional<SpeakerSynth> synth_;
    std::array<float, 4096> samples_{};
    double audioDelay_ = 0;  // how far the samples made run behind host time, s
    double renderTime_ = 0;  // host time of the next sample to make
    bool audioClockSet_ = false;
    std::optional<double> wakingToneStart_;  // of the first tone since the audio rested
    double soundingUntil_ = 0;               // host time the last tone queued ends

    WebFileSystem files_;  // the page's arena folder and the data built in
};
