// SPDX-License-Identifier: GPL-3.0-or-later
// The sharing side's host: the game on this machine, seen by more pairs of
// eyes and one more pair of hands. Every frame and tone also goes to the
// guests, and the player's keys come in with ours. The game cannot tell a key
// typed far away from one typed here; with equal delay (net/equal_delay.h)
// ours come as late as the guest's.
#pragma once

#include <functional>
#include <mutex>
#include <vector>

#include "net/equal_delay.h"
#include "net/share_link.h"
#include "pc/host.h"

namespace net {

class ShareTee final : public Host {
public:
    // The share link must wake `local` from its waits when the guest's keys
    // come (ShareLink::setWake).
    ShareTee(Host& local, ShareLink& link, EqualDelayMode equalDelay = EqualDelayMode::off)
        : local_(local), link_(link), equalDelay_(equalDelay) {}

    double now() override { return local_.now(); }
    // Ours (when their time has come) or the guest's, first come.
    HostEvent waitForEvent(double deadline, bool forInput) override;
    HostEvent pendingEvent() override;
    bool openDisplay() override { return local_.openDisplay(); }
    void closeDisplay() override { local_.closeDisplay(); }
    void present(const Frame& frame) override {
        local_.present(frame);
        link_.sendChangedRows(frame);  // only rows that differ from what the guests have
    }
    void startTone(const Tone& tone) override {
        local_.startTone(tone);
        link_.sendTone(tone, local_.now());
    }
    void stopSound() override {
        local_.stopSound();
        link_.sendSilence(local_.now());
    }
    void writeTerminal(std::string_view line) override { local_.writeTerminal(line); }
    void writeDiagnostic(std::string_view line) override { local_.writeDiagnostic(line); }
    FileSystem& fileSystem() override { return local_.fileSystem(); }

    // From any thread: `job` runs on the game's thread at its next wait (for
    // what only that thread may touch, such as the window's title). The
    // caller wakes the local host.
    void runOnGameThread(std::function<void()> job);
    bool equalDelayActive() const { return equalDelay_.active(); }

private:
    // Our key: held back while equal delay is on, else ours at once.
    std::optional<HostEvent> ours(const HostEvent& event);
    void runJobs();

    Host& local_;
    ShareLink& link_;
    EqualDelay equalDelay_;
    std::mutex jobsLock_;
    std::vector<std::function<void()>> jobs_;
};

}  // namespace net
