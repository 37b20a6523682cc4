// Plays a recorded session (a script's `at` lines) into the game on another
// host, at real speed: the window, the sound and the pace are that host's, the
// keys and the clock the recording's.
//
// The clock the game reads stands still between waits and moves at a wait to
// the moment it was waiting for (its deadline, or the next recorded event) once
// real time has got there: the game sees exactly the moments the virtual host
// would give it, so the window plays the same game as velkards-script, only at
// the speed of the clock on the wall.
//
// The player's keys play no part, except Esc, which stops the replay; the host's
// own keys (full screen, closing the window) work as always. Once the replay has
// played out or was stopped, every key it still held is released and the
// keyboard is the player's again.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host_wrapper.h"
#include "platform/script.h"

class ReplayHost final : public HostWrapper {
public:
    // `notice` receives a line when the replay ends and the keyboard is handed
    // back.
    ReplayHost(Host& inner, const Script& recording,
               std::function<void(std::string_view)> notice = {});

    double now() override;
    HostEvent waitForEvent(double deadline, bool forInput) override;
    HostEvent pendingEvent() override;
    void startTone(const Tone& tone) override;

    bool replaying() const { return !live_; }

private:
    double nextEventTime() const;
    // A recorded event due by the clock, or a release left after the replay.
    bool takeDue(HostEvent& out);
    // What the player pressed while the replay runs: true when it ends the wait
    // (the window closed).
    bool playerPressed(const HostEvent& event);
    void handOver(std::string_view why);

    std::vector<TimedHostEvent> events_;
    std::size_t next_ = 0;
    double offset_ = 0;  // the recording's time of day minus the inner host's
    double clock_ = 0;
    bool live_ = false;
    bool swallowEscUp_ = false;
    std::set<PcKey> held_;             // pressed by the replay, not yet released
    std::vector<HostEvent> releases_;  // handed over when the replay ends
    std::function<void(std::string_view)> notice_;
};

// Reads and parses a recording. On failure nothing, and `error` says why:
// "FILE:LINE: what is wrong" for a line the script language does not have.
std::optional<Script> readRecording(const std::filesystem::path& path, std::string& error);
