// SPDX-License-Identifier: GPL-3.0-or-later
// A log of every tone played, one line each as it starts, in the form of
// velkards-script --tones: START_TICKS FREQUENCY DURATION_TICKS, START in
// ticks since the log began (the program's start), three decimals. Written
// and flushed a line at a time, so what a killed game played is there too.
// The window, the sharing side and the joining side of remote play all log
// what their own speaker plays, so two logs can be laid side by side.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "pc/host_wrapper.h"
#include "pc/result.h"

// One line of the log (with its line end) for a tone, counting from `origin`.
std::string toneLine(const Tone& tone, double origin);

class ToneLogHost final : public HostWrapper {
public:
    // Fails with the reason when `path` cannot be written.
    static Result<std::unique_ptr<ToneLogHost>> create(Host& inner,
                                                       const std::filesystem::path& path);
    ~ToneLogHost() override;
    ToneLogHost(const ToneLogHost&) = delete;
    ToneLogHost& operator=(const ToneLogHost&) = delete;

    void startTone(const Tone& tone) override;
    // Logging the tones needs no turn at the timer's ticks.
    bool sleepsThroughUnseenTicks() const override { return inner_.sleepsThroughUnseenTicks(); }

private:
    ToneLogHost(Host& inner, std::FILE* file);

    std::FILE* file_;
    double origin_;
};
