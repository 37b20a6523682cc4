// SPDX-License-Identifier: GPL-3.0-or-later
// A host that passes everything to another one; a wrapper overrides what it
// changes (the replay's keys and clock, a log of the tones).
#pragma once

#include "pc/host.h"

class HostWrapper : public Host {
public:
    explicit HostWrapper(Host& inner) : inner_(inner) {}

    double now() override { return inner_.now(); }
    HostEvent waitForEvent(double deadline, bool forInput) override {
        return inner_.waitForEvent(deadline, forInput);
    }
    HostEvent pendingEvent() override { return inner_.pendingEvent(); }
    bool openDisplay() override { return inner_.openDisplay(); }
    void closeDisplay() override { inner_.closeDisplay(); }
    void present(const Frame& frame) override { inner_.present(frame); }
    void startTone(const Tone& tone) override { inner_.startTone(tone); }
    void stopSound() override { inner_.stopSound(); }
    void writeTerminal(std::string_view line) override { inner_.writeTerminal(line); }
    FileSystem& fileSystem() override { return inner_.fileSystem(); }
    void writeDiagnostic(std::string_view line) override { inner_.writeDiagnostic(line); }

protected:
    Host& inner_;
};
