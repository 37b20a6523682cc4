// SPDX-License-Identifier: GPL-3.0-or-later
// The game on this machine, seen by one more pair of eyes and hands: every
// frame and tone also goes to the guest, and the guest's keys come in with
// ours. The game cannot tell a key typed far away from one typed here.
#pragma once

#include "net/guest_link.h"
#include "pc/host.h"

namespace net {

class HostTee final : public Host {
public:
    // The guest link must wake `local` from its waits when the guest's keys
    // come (GuestLink::setWake).
    HostTee(Host& local, GuestLink& guest) : local_(local), guest_(guest) {}

    double now() override { return local_.now(); }
    HostEvent waitForEvent(double deadline,
                           bool forInput) override;  // ours or the guest's, first come
    HostEvent pendingEvent() override;
    bool openDisplay() override { return local_.openDisplay(); }
    void closeDisplay() override { local_.closeDisplay(); }
    void present(const Frame& frame) override {
        local_.present(frame);
        guest_.sendChangedRows(frame);  // only rows that differ from what the guest has
    }
    void startTone(const Tone& tone) override {
        local_.startTone(tone);
        guest_.sendTone(tone, local_.now());
    }
    void stopSound() override {
        local_.stopSound();
        guest_.sendSilence(local_.now());
    }
    void writeTerminal(std::string_view line) override { local_.writeTerminal(line); }
    void writeDiagnostic(std::string_view line) override { local_.writeDiagnostic(line); }
    FileSystem& fileSystem() override { return local_.fileSystem(); }

private:
    Host& local_;
    GuestLink& guest_;
};

}  // namespace net
