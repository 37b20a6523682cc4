// SPDX-License-Identifier: GPL-3.0-or-later
// For checking that a guest hears what its host plays: one line per tone,
// "START FREQUENCY DURATION", seconds from the first tone logged, so that the
// host's log and the guest's can be laid side by side.
#pragma once

#include <cstdio>
#include <string>

#include "pc/host.h"

namespace net {

class ToneLog {
public:
    // An empty path logs nothing. A file that cannot be written is reported
    // on stderr and nothing is logged.
    explicit ToneLog(const std::string& path);
    ~ToneLog();
    ToneLog(const ToneLog&) = delete;
    ToneLog& operator=(const ToneLog&) = delete;

    void write(const Tone& tone);

private:
    std::FILE* file_ = nullptr;
    bool started_ = false;
    double first_s_ = 0;
};

}  // namespace net
