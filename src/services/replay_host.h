// SPDX-License-Identifier: GPL-3.0-or-later
// The game on another host (the window) with the clock the virtual host keeps:
// it stands still while the game works and moves only at a wait, to the moment
// the wait ends, once real time has got there: its deadline, or the moment a
// key came. A key that comes while the game is busy is handed over at its next
// wait, as the virtual host hands over a key queued for a later moment. So the
// game sees exactly what the virtual host would show it for the same keys at
// the same moments, only at the speed of the clock on the wall: a session
// played on this clock and recorded at the Machine replays to the same game,
// also where the real clock would have moved on while the game was busy (the
// window opening, a file being written).
//
// With a recording it plays the recording's keys (a script's `at` lines) at
// their moments, with the recording's time of day, ignoring the player's keys
// except Esc, which stops the replay; the host's own keys (full screen, closing
// the window) work as always. Once the replay has played out (its last key,
// and its last mark: as long as the session went on) or was stopped, every
// key it still held is released and the keyboard is the player's again.
#pragma once

#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "pc/host_wrapper.h"
#include "pc/result.h"
#include "services/script.h"

class ReplayHost final : public HostWrapper {
public:
    // The live game on the steady clock: the player's keys, the inner host's
    // time of day.
    explicit ReplayHost(Host& inner);
    // `notice` receives a line when the replay ends and the keyboard is handed
    // back.
    ReplayHost(Host& inner, const Script& recording,
               std::function<void(std::string_view)> notice = {});

    double now() override { return clock_; }
    HostEvent waitForEvent(double deadline, bool forInput) override;
    HostEvent pendingEvent() override;
    void startTone(const Tone& tone) override;

    bool replaying() const { return !live_; }

private:
    struct Arrived {
        double at;  // on this host's clock
        HostEvent event;
    };

    double realNow() { return inner_.now() + offset_; }
    double nextRecorded() const;
    // Takes what the inner host reports; true when it ends the game (the window
    // closed).
    bool arrived(const HostEvent& event, double at);
    // The first release, recorded key or player's key due by `by`, if any.
    std::optional<HostEvent> takeDue(double by);
    void handOver(std::string_view why);

    std::vector<TimedHostEvent> recorded_;
    std::size_t next_ = 0;
    double end_ = 0;     // the last moment of the recording, a key's or a mark's
    double offset_ = 0;  // this host's time of day minus the inner host's
    double clock_ = 0;
    bool live_ = true;
    bool swallowEscUp_ = false;
    std::set<PcKey> held_;             // pressed by the replay, not yet released
    std::vector<HostEvent> releases_;  // handed over when the replay ends
    std::deque<Arrived> players_;      // the player's keys, not yet handed over
    std::function<void(std::string_view)> notice_;
};

// Reads and parses a recording. A failure says why: "FILE: is a folder, not a
// recording", or "FILE:LINE: what is wrong" for a line the script language
// does not have.
Result<Script> readRecording(const std::filesystem::path& path);
